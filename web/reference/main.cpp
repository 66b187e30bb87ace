// The smallest SDL2 page: a window filling the canvas, a clear colour and a frame loop on the
// browser's animation frame. The game's start-up is measured against this page.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

namespace {

SDL_Renderer* renderer = nullptr;
bool drawn = false;

void frame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(renderer, 0x1e, 0x6f, 0xd9, 0xff);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (!drawn) {
        drawn = true;
        std::puts("first frame");
        // What the browser tests and the start-up bench wait for.
        EM_ASM(window.quilloFirstFrame = performance.now(););
    }
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    // The page's style sizes the canvas; the window takes that size in device pixels.
    double width = 0, height = 0;
    emscripten_get_element_css_size("#canvas", &width, &height);
    SDL_Window* window =
        SDL_CreateWindow("Quillomar", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(width),
                         int(height), SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        std::printf("no renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) std::printf("renderer: %s\n", info.name);
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
