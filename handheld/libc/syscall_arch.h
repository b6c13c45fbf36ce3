/* System calls through the old ARM entry, which every kernel of the GP2X
 * family takes (Linux 2.4.25 takes no other): swi 0x900000 + number, the
 * number part of the instruction, the arguments in r0-r5 and the result in
 * r0. A 64-bit argument takes the next two registers, without the EABI's
 * move to an even pair.
 *
 * bits/syscall.h gives the calls that Linux 2.4.25 lacks a negative number
 * (~n): such a call is -ENOSYS at compile time, so that the library takes its
 * own fallback and no instruction for it exists. A number known only at run
 * time goes through __oabi_syscall's table, which has an swi for each call
 * that Linux 2.4.25 has and -ENOSYS for the rest. */

#define __SYSCALL_LL_E(x) \
((union { long long ll; long l[2]; }){ .ll = x }).l[0], \
((union { long long ll; long l[2]; }){ .ll = x }).l[1]
#define __SYSCALL_LL_O(x) __SYSCALL_LL_E((x))

hidden long __oabi_syscall(long, long, long, long, long, long, long);

#define __OABI_ENOSYS (-38)
#define __oabi_absent(n) (__builtin_constant_p(n) && (n) < 0)
#define __oabi_swi(n) "i"(0x900000 + (n))

static inline long __syscall0(long n)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, 0, 0, 0, 0, 0, 0);
	register long r0 __asm__("r0");
	__asm__ __volatile__ ("swi %c1" : "=r"(r0) : __oabi_swi(n) : "memory");
	return r0;
}

static inline long __syscall1(long n, long a)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, 0, 0, 0, 0, 0);
	register long r0 __asm__("r0") = a;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n) : "memory");
	return r0;
}

static inline long __syscall2(long n, long a, long b)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, b, 0, 0, 0, 0);
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n), "r"(r1) : "memory");
	return r0;
}

static inline long __syscall3(long n, long a, long b, long c)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, b, c, 0, 0, 0);
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	register long r2 __asm__("r2") = c;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n), "r"(r1), "r"(r2) : "memory");
	return r0;
}

static inline long __syscall4(long n, long a, long b, long c, long d)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, b, c, d, 0, 0);
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	register long r2 __asm__("r2") = c;
	register long r3 __asm__("r3") = d;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n), "r"(r1), "r"(r2), "r"(r3)
		: "memory");
	return r0;
}

static inline long __syscall5(long n, long a, long b, long c, long d, long e)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, b, c, d, e, 0);
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	register long r2 __asm__("r2") = c;
	register long r3 __asm__("r3") = d;
	register long r4 __asm__("r4") = e;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n), "r"(r1), "r"(r2), "r"(r3),
		"r"(r4) : "memory");
	return r0;
}

static inline long __syscall6(long n, long a, long b, long c, long d, long e, long f)
{
	if (__oabi_absent(n)) return __OABI_ENOSYS;
	if (!__builtin_constant_p(n)) return __oabi_syscall(n, a, b, c, d, e, f);
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	register long r2 __asm__("r2") = c;
	register long r3 __asm__("r3") = d;
	register long r4 __asm__("r4") = e;
	register long r5 __asm__("r5") = f;
	__asm__ __volatile__ ("swi %c1" : "+r"(r0) : __oabi_swi(n), "r"(r1), "r"(r2), "r"(r3),
		"r"(r4), "r"(r5) : "memory");
	return r0;
}

#define SYSCALL_FADVISE_6_ARG

#define SYSCALL_IPC_BROKEN_MODE
