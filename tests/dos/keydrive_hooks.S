/* The interrupt entries of KEYDRIVE (keydrive.cpp).

   KeyHook16 (INT 16h): the reads 00h and 10h and the checks 01h and 11h
   are answered from the key script by KeyDriveRead and KeyDrivePeek,
   called on KEYDRIVE's own segment and stack; every other function goes
   on to the BIOS.

   DosHook21 (INT 21h): counts the DOS calls in progress in dos_depth, so
   that a key read from inside DOS (line input) is told from the program's
   own. Functions that do not come back to their caller (00h, 31h, 4Ch)
   and program start (4Bh) go on to DOS uncounted. */
	.code16
	.text

	.globl	KeyHook16
KeyHook16:
	cmpb	$0x10, %ah
	je	.Lread
	cmpb	$0x00, %ah
	je	.Lread
	cmpb	$0x11, %ah
	je	.Lpeek
	cmpb	$0x01, %ah
	je	.Lpeek
	ljmp	*%cs:old16

.Lread:
	pushal
	push	%ds
	push	%es
	call	.Lswitch_in
	calll	KeyDriveRead
	call	.Lswitch_out
	pop	%es
	pop	%ds
	popal
	mov	%cs:.Lresult, %ax
	iret

.Lpeek:
	pushal
	push	%ds
	push	%es
	call	.Lswitch_in
	calll	KeyDrivePeek
	call	.Lswitch_out
	pop	%es
	pop	%ds
	popal
	mov	%cs:.Lresult, %ax
	cmpw	$0, %cs:.Lresult_high	/* ZF set: no key waiting */
	sti
	lret	$2

/* To KEYDRIVE's segment and stack; the caller's SS:ESP are kept. The
   near return address moves along. */
.Lswitch_in:
	popw	%cs:.Lreturn
	mov	%ss, %cs:.Lsaved_ss
	mov	%esp, %cs:.Lsaved_esp
	mov	%cs, %bx
	mov	%bx, %ds
	mov	%bx, %es
	cli
	mov	%bx, %ss
	movl	$.Lstack_top, %esp
	sti
	cld
	jmpw	*%cs:.Lreturn

/* Back to the caller's stack, with the C function's result kept. */
.Lswitch_out:
	popw	%cs:.Lreturn
	mov	%ax, %cs:.Lresult
	shr	$16, %eax
	mov	%ax, %cs:.Lresult_high
	cli
	mov	%cs:.Lsaved_ss, %ss
	movl	%cs:.Lsaved_esp, %esp
	sti
	jmpw	*%cs:.Lreturn

	.globl	DosHook21
DosHook21:
	cmpb	$0x00, %ah
	je	.Lpass
	cmpb	$0x31, %ah
	je	.Lpass
	cmpb	$0x4b, %ah
	je	.Lpass
	cmpb	$0x4c, %ah
	je	.Lpass
	incb	%cs:dos_depth
	pushf
	lcall	*%cs:old21
	pushf
	decb	%cs:dos_depth
	popf
	lret	$2
.Lpass:
	ljmp	*%cs:old21

	.data
	.balign	4
	.globl	old16, old21, dos_depth
old16:	.word	0, 0
old21:	.word	0, 0
dos_depth:
	.byte	0
	.balign	4
.Lsaved_esp:
	.long	0
.Lsaved_ss:
	.word	0
.Lreturn:
	.word	0
.Lresult:
	.word	0
.Lresult_high:
	.word	0

	.bss
	.balign	16
.Lstack:
	.space	2048
.Lstack_top:

	.section .note.GNU-stack, "", @progbits
