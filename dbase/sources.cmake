# The sources of the table unit DBase and the units Check and Disk, named
# once for every build (dbase/CMakeLists.txt, the DOS project platform/dos,
# the Windows build). Names are relative to this folder.
set(dbase_sources
  check.cpp
  dbase.cpp
  disk.cpp
)
