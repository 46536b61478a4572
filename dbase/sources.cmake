# The sources of the table unit DBase and the units Check and Disk, named
# once for every build (dbase/CMakeLists.txt, the DOS project platform/dos,
# the Windows build). Names are relative to this folder.
set(dbase_sources
  check.cpp
  dbase.cpp
  disk.cpp
)

# The conversion of values between code page 437 and UTF-8, for host builds
# only, with the one glyph table of the PC model (platform/pc/cp437.cpp)
# compiled in, so that the installed library needs nothing beside it.
set(dbase_host_sources
  codepage.cpp
  ../platform/pc/cp437.cpp
  ../platform/pc/utf8.cpp
)
