# Release builds take the flags Debian builds its packages with, as
# dpkg-buildflags gives them with every hardening feature on: fortified C
# library calls (_FORTIFY_SOURCE), the stack protector, format checks, a
# relocation table made read-only and bound at start (relro, bind-now),
# and position-independent programs (PIE). Its -ffile-prefix-map, taken
# from the source folder, makes the paths in the debug information
# relative to the source tree, so that they do not name the folder the
# build ran in. Debug, sanitizer and fuzz builds and cross builds keep the
# compiler's defaults, and so does a build where dpkg-buildflags is
# missing (it comes with dpkg-dev).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING AND NOT TOOLBOX_SANITIZE AND NOT TOOLBOX_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(debian_${kind} ${flags})
  endforeach()
  add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS})
  add_link_options(${debian_LDFLAGS})
  message(STATUS "Release flags of dpkg-buildflags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
endif()
