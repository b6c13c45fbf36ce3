@ munmap (91) of the calling thread's stack, then exit (1), through the old entry.
.syntax unified
.text
.global __unmapself
.type   __unmapself,%function
__unmapself:
	swi 0x90005b
	swi 0x900001
