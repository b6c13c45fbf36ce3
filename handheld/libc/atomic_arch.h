/* One thread, and no signal handler that uses these: plain loads and stores
 * (no user helpers at 0xffff0fxx, which the oldest kernels of the family do
 * not have, and no ARMv6 exclusive loads). */
#define a_cas a_cas
static inline int a_cas(volatile int *p, int t, int s)
{
	int old = *p;
	if (old == t) *p = s;
	return old;
}

#define a_barrier a_barrier
static inline void a_barrier()
{
	__asm__ __volatile__ ("" : : : "memory");
}

#define a_crash a_crash
static inline void a_crash()
{
	__asm__ __volatile__ (".word 0xe7f000f0" : : : "memory");
}
