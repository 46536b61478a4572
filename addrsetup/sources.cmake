# The address table setup program's run, named once for every build
# (addrsetup/CMakeLists.txt, the DOS project platform/dos, the Windows
# build); its mains are in programs/addrsetup. Names are relative to this
# folder.
set(addrsetup_sources addrsetup.cpp)
