/* The DOS programs in the tiny model: code, data, bss and stack in one
   segment at offset 0, which mkexe turns into an EXE with CS = DS = SS =
   the load segment. The heap runs from the end of the stack to the top of
   the memory DOS gave the program, at most __heap_limit. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 4096;
__heap_limit = 0x10000;

PHDRS { program PT_LOAD; }

SECTIONS {
  . = 0;
  .text : { KEEP(*(.text.start)) *(.text .text.*) } :program
  .rodata : { *(.rodata .rodata.*) } :program
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } :program
  .data : { *(.data .data.*) } :program
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  } :program
  .stack (NOLOAD) : {
    . += __stack_size;
    . = ALIGN(16);
    __stack_top = .;
  } :program
  __heap_start = .;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.got*) *(.rel*) }
}
