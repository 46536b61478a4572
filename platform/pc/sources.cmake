# The PC model's sources, named once for every build (platform/pc/
# CMakeLists.txt, the DOS project platform/dos, the Windows build). Names
# are relative to this folder.

# The PC as the programs see it on a modelled machine: code page 437, the
# machine behind pc::Platform, UTF-8, the stand-ins of characters code
# page 437 lacks.
set(pc_sources
  cp437.cpp
  machine.cpp
  transliteration.cpp
  utf8.cpp
)

# DOS's rules for file names (comparison without regard to case, search
# patterns, device names, the 8.3 form): pure functions, for the host's
# run time and the tools.
set(pc_names_sources dos_names.cpp)

# The run time's file bookkeeping of the table unit (file variables, the
# pending I/O result) over the system's calls of runtime_system.h: the
# host's run time and the DOS run time both compile it.
set(pc_runtime_sources runtime_files.cpp)
