@ The compiler's thread pointer helper: r0 only is changed.
.syntax unified
.text
.global __aeabi_read_tp
.type __aeabi_read_tp,%function
__aeabi_read_tp:
	ldr r0,1f
	ldr r0,[r0]
	bx lr
	.align 2
1:	.word __oabi_tp
