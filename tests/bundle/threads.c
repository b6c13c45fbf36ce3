/* What a second thread gives in the bundle's C library: pthread_create must
 * fail with an error and leave the program running on its one thread.
 * Prints "pthread_create: <error number>" and, when the call failed, "alive". */
#include <pthread.h>
#include <stdio.h>

static void* run(void* arg)
{
    return arg;
}

int main(void)
{
    pthread_t thread;
    const int error = pthread_create(&thread, NULL, run, NULL);
    printf("pthread_create: %d\n", error);
    if (error == 0)
        return 1;
    puts("alive");
    return 0;
}
