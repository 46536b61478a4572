/* The interrupt entries of DEVTRAP (devtrap.cpp).

   DevTrapHook21 (INT 21h): saves every register on the caller's stack,
   keeps that stack's address in devtrap_frame_ss:devtrap_frame_sp, and
   calls DevTrap21 on DEVTRAP's own segment and stack. DevTrap21 reads and
   changes the saved registers and the caller's FLAGS through that
   address; it returns 1 when it has served the call (the entry returns to
   the caller with the registers and flags as they now are) or 0 (the
   call goes on to DOS as it came). While DevTrap21 runs, devtrap_busy is
   set and every call, DEVTRAP's own among them, goes on to DOS.

   DevTrapHook10 (INT 10h): counts the bells, the teletype output of 07h
   (function 0Eh), in devtrap_bells; every call goes on to the BIOS. */
	.code16
	.text

	.globl	DevTrapHook21
DevTrapHook21:
	cmpb	$0, %cs:devtrap_busy
	jne	.Lpass21
	pushal
	push	%ds
	push	%es
	mov	%ss, %cs:devtrap_frame_ss
	mov	%sp, %cs:devtrap_frame_sp
	mov	%esp, %cs:.Lsaved_esp
	mov	%cs, %ax
	mov	%ax, %ds
	mov	%ax, %es
	cli
	mov	%ax, %ss
	movl	$.Lstack_top, %esp
	sti
	cld
	movb	$1, devtrap_busy
	calll	DevTrap21
	movb	$0, devtrap_busy
	mov	%al, .Lserved
	cli
	mov	devtrap_frame_ss, %ss
	movl	.Lsaved_esp, %esp
	sti
	pop	%es
	pop	%ds
	popal
	cmpb	$0, %cs:.Lserved
	je	.Lpass21
	iret
.Lpass21:
	ljmp	*%cs:devtrap_old21

	.globl	DevTrapHook10
DevTrapHook10:
	cmpw	$0x0e07, %ax
	jne	1f
	incw	%cs:devtrap_bells
1:	ljmp	*%cs:devtrap_old10

	.data
	.balign	4
	.globl	devtrap_old21, devtrap_old10, devtrap_busy, devtrap_bells
	.globl	devtrap_frame_ss, devtrap_frame_sp
devtrap_old21:
	.word	0, 0
devtrap_old10:
	.word	0, 0
devtrap_frame_ss:
	.word	0
devtrap_frame_sp:
	.word	0
devtrap_bells:
	.word	0
devtrap_busy:
	.byte	0
.Lserved:
	.byte	0
	.balign	4
.Lsaved_esp:
	.long	0

	.bss
	.balign	16
.Lstack:
	.space	2048
.Lstack_top:

	.section .note.GNU-stack, "", @progbits
