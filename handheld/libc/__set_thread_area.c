#include <stdint.h>
#include "pthread_impl.h"

/* The thread pointer of the one thread (see pthread_arch.h). */
hidden uintptr_t __oabi_tp;

int __set_thread_area(void *p)
{
	__oabi_tp = (uintptr_t)p;
	return 0;
}
