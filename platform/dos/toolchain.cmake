# The DOS programs are built with the machine's own g++ and binutils: 16-bit
# real-mode code for a 386 (-m16 -march=i386), freestanding, linked by
# link.ld, and made EXE files by mkexe. The flags are in CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
