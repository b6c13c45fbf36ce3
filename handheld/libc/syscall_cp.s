@ __syscall_cp_asm(cancel, nr, u, v, w, x, y, z): the call's number is known
@ only at run time, so it goes through __oabi_syscall's table.
.syntax unified
.text
.global __cp_begin
.hidden __cp_begin
.global __cp_end
.hidden __cp_end
.global __cp_cancel
.hidden __cp_cancel
.hidden __cancel
.hidden __oabi_syscall
.global __syscall_cp_asm
.hidden __syscall_cp_asm
.type __syscall_cp_asm,%function
__syscall_cp_asm:
	mov ip,sp
	stmfd sp!,{r4,r5,r6,lr}
__cp_begin:
	ldr r0,[r0]
	cmp r0,#0
	bne __cp_cancel
	mov r0,r1
	mov r1,r2
	mov r2,r3
	ldmia ip,{r3,r4,r5,r6}
	stmfd sp!,{r4,r5,r6}
	bl __oabi_syscall
	add sp,sp,#12
__cp_end:
	ldmfd sp!,{r4,r5,r6,lr}
	bx lr
__cp_cancel:
	ldmfd sp!,{r4,r5,r6,lr}
	b __cancel
