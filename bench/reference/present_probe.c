/* Loaded into the game and the reference alike (LD_PRELOAD) by the window bench: each
   SDL_RenderPresent's time on the monotonic clock, in ns, one per line, to the file that
   QUILLO_PRESENT_LOG names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*Present)(void*);

void SDL_RenderPresent(void* renderer) {
    static Present real;
    static FILE* out;
    static int opened;
    if (!real) real = (Present)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (!opened) {
        const char* path = getenv("QUILLO_PRESENT_LOG");
        out = path ? fopen(path, "w") : NULL;
        opened = 1;
    }
    if (out) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        fprintf(out, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        fflush(out);
    }
}
