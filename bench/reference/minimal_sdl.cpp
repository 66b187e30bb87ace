// The reference of the headless start-up figure: the least an SDL2 program does, its video
// started and stopped.
#include <SDL.h>

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Quit();
    return 0;
}
