/* The handle that C++ code passes to __cxa_atexit for its static objects'
 * destructors; crtbegin.o, which usually defines it, is not linked here. */
void *const __dso_handle = (void *)&__dso_handle;
