/* The entry DOS calls for a critical error (INT 24h) when the program's
   own handler is installed (bios_pc.cpp). DOS calls it on its own stack
   with the error number in the low byte of DI; the entry saves every
   register, switches to the program's segment and a stack of its own,
   calls DosCriticalDispatch(error), whose answer (0 ignore, 1 retry,
   2 abort, 3 fail) goes back to DOS in AL. */
	.code16
	.text
	.globl	DosCriticalEntry
DosCriticalEntry:
	pushal
	push	%ds
	push	%es
	mov	%ss, %cs:.Lsaved_ss
	mov	%esp, %cs:.Lsaved_esp
	mov	%cs, %ax
	mov	%ax, %ds
	mov	%ax, %es
	cli
	mov	%ax, %ss
	movl	$.Lstack_top, %esp
	sti
	cld
	movzwl	%di, %edx
	andl	$0xff, %edx
	pushl	%edx
	calll	DosCriticalDispatch
	addl	$4, %esp
	mov	%al, .Lanswer
	cli
	mov	.Lsaved_ss, %ss
	movl	.Lsaved_esp, %esp
	sti
	pop	%es
	pop	%ds
	popal
	mov	%cs:.Lanswer, %al
	iret

	.data
	.balign	4
.Lsaved_esp:
	.long	0
.Lsaved_ss:
	.word	0
.Lanswer:
	.byte	3

	.bss
	.balign	16
.Lstack:
	.space	512
.Lstack_top:

	.section .note.GNU-stack, "", @progbits
