/* The programs run on one thread, and the oldest kernels of the family have
 * neither set_tls nor the user helpers at 0xffff0fxx: the thread pointer is
 * kept in a static of the library (__set_thread_area sets it). */
extern hidden uintptr_t __oabi_tp;

static inline uintptr_t __get_tp()
{
	return __oabi_tp;
}

#define TLS_ABOVE_TP
#define GAP_ABOVE_TP 8

#define MC_PC arm_pc
