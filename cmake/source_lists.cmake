# Each library names its sources once, in <folder>/sources.cmake, relative
# to that folder; every build (the host's, the DOS project platform/dos,
# the Windows build) compiles from those lists. A build outside the folder
# takes a list through this:
#   toolbox_sources(FOLDER LIST...)
# includes FOLDER/sources.cmake (FOLDER relative to the tree's root) and
# puts the folder before each name of every LIST named, so that the lists
# hold paths any CMake file can compile.
get_filename_component(TOOLBOX_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

macro(toolbox_sources folder)
  include(${TOOLBOX_SOURCE_ROOT}/${folder}/sources.cmake)
  foreach(toolbox_sources_list ${ARGN})
    list(TRANSFORM ${toolbox_sources_list} PREPEND ${TOOLBOX_SOURCE_ROOT}/${folder}/)
  endforeach()
endmacro()
