#include <stdint.h>
#include "pthread_impl.h"

/* The thread pointer of the one thread (see pthread_arch.h). */
hidden uintptr_t __oabi_tp;

/* Gives 1, not 0: the pointer is set, but a second thread could not have one
 * of its own, so the library does not offer threads and pthread_create fails
 * with ENOSYS instead of starting a thread that shares this one's pointer. */
int __set_thread_area(void *p)
{
	__oabi_tp = (uintptr_t)p;
	return 1;
}
