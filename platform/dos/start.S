/* Start-up of the DOS programs (tiny model, see link.ld). DOS enters with
   CS:IP and SS:SP from the EXE header and DS = ES = the PSP. The code
   before the processor check is 8086 code; after it the compiler's 386
   code runs. */
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	push	%cs
	pop	%ds
	/* An 8086 keeps FLAGS bits 12 to 15 set, a 286 in real mode clear. */
	pushf
	pop	%ax
	mov	%ax, %cx
	and	$0x0fff, %ax
	push	%ax
	popf
	pushf
	pop	%ax
	and	$0xf000, %ax
	cmp	$0xf000, %ax
	je	.Lno386
	mov	%cx, %ax
	or	$0xf000, %ax
	push	%ax
	popf
	pushf
	pop	%ax
	and	$0xf000, %ax
	jz	.Lno386
	push	%cx
	popf

	mov	%es, %bx		/* the PSP */
	mov	%es:2, %dx		/* its first segment beyond the program's memory */
	push	%cs
	pop	%es
	movzwl	%sp, %esp
	cld
	mov	$__bss_start, %di
	mov	$__bss_end, %cx
	sub	%di, %cx
	xor	%al, %al
	rep	stosb
	mov	%bx, dos_psp_segment
	mov	%dx, dos_memory_top
	calll	DosRuntimeStart
	calll	main
	mov	$0x4c, %ah
	int	$0x21

.Lno386:
	mov	$.Lno386_text, %dx
	mov	$0x09, %ah
	int	$0x21
	mov	$0x4c01, %ax
	int	$0x21
.Lno386_text:
	.ascii	"This program needs an 80386 or later.\r\n$"

/* The critical-error handler (INT 24h): keeps the error number (the low
   byte of DI) and answers fail, so the DOS call returns error 83 and the
   run time reports 150 + the number; nothing asks the user. */
	.text
	.globl	DosCriticalHandler
DosCriticalHandler:
	mov	%di, %cs:dos_critical_error
	mov	$3, %al
	iret

/* uint16_t DosExecRaw(const char* program, void* block): INT 21h 4B00h,
   load and run, with the parameter block at DS:block. Returns 0 or the
   DOS error code. Keeps every register the compiler relies on, and SS:SP,
   which DOS versions before 3 did not. */
	.globl	DosExecRaw
DosExecRaw:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	movl	20(%esp), %edx
	movl	24(%esp), %ebx
	push	%ds
	push	%es
	mov	%sp, %cs:.Lexec_sp
	mov	$0x4b00, %ax
	int	$0x21
	mov	%cs, %si		/* the program's stack segment is its segment */
	cli
	mov	%si, %ss
	mov	%cs:.Lexec_sp, %sp
	sti
	movzwl	%sp, %esp
	pop	%es
	pop	%ds
	jc	1f
	xor	%ax, %ax
1:	movzwl	%ax, %eax
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	retl

	.data
	.balign	2
.Lexec_sp:
	.word	0

	.section .note.GNU-stack, "", @progbits
