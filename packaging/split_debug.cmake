# Splits a program's debug information off, as Debian's packages keep it:
#   cmake -DOBJCOPY=... -DREADELF=... -DPROGRAM=FILE -DSTRIPPED=FILE -DDEBUG_DIR=DIR -P split_debug.cmake
# STRIPPED is PROGRAM without symbols, debug information and .comment (as
# Debian strips programs), with a link
# to its debug file; DIR/.build-id/NN/REST.debug holds what was taken out,
# named by the program's build ID, where debuggers look for it (DIR goes
# to lib/debug).
foreach(var OBJCOPY READELF PROGRAM STRIPPED DEBUG_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "split_debug.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -n ${PROGRAM} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} carries no build ID (link with --build-id)")
endif()
set(debug_file ${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)

file(REMOVE_RECURSE ${DEBUG_DIR})
file(MAKE_DIRECTORY ${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${PROGRAM} ${debug_file}
  COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${OBJCOPY} --strip-all --remove-section=.comment --add-gnu-debuglink=${debug_file} ${PROGRAM} ${STRIPPED}.new
  COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${STRIPPED}.new ${STRIPPED})
