/* The DOS build compiles with the host compiler's C++ headers for their
   templates and declarations only; no C library is linked. This empty
   header stands for the 32-bit part of the host's C library headers, which
   the header set asks for and which has nothing the DOS build uses. */
