// The reference of the windowed start-up figures: the least an SDL2 game does to show a
// window, an SDL renderer as SDL picks it, cleared and presented 60 times a second until told
// to stop (SIGTERM) or after argv[1] seconds.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3600;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     720, 1280, SDL_WINDOW_RESIZABLE);
    if (!w) return 1;
    SDL_Renderer* r =
        SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    Uint32 start = SDL_GetTicks(), next = start;
    bool quit = false;
    while (!quit && SDL_GetTicks() - start < Uint32(seconds * 1000)) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        SDL_SetRenderDrawColor(r, 30, 40, 90, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        next += 16;
        Uint32 now = SDL_GetTicks();
        if (next > now) SDL_Delay(next - now);
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
