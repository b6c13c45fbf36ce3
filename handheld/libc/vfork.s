@ vfork (190) through the old entry.
.syntax unified
.global vfork
.type vfork,%function
vfork:
	swi 0x9000be
	.hidden __syscall_ret
	b __syscall_ret
