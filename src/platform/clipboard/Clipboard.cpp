#include "platform/clipboard/Clipboard.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
// The browser's clipboard (navigator.clipboard, inside the tap's user activation).
extern "C" {
int quillo_clipboard_set(const char* text);
char* quillo_clipboard_get();
}
#endif

namespace qe {

#ifdef __EMSCRIPTEN__
bool Clipboard::setText(const std::string& text) {
    return quillo_clipboard_set(text.c_str()) != 0;
}

std::string Clipboard::text() {
    char* raw = quillo_clipboard_get();
    std::string out = raw ? raw : "";
    std::free(raw);
    return out;
}
#else
namespace {

// Started on first use and kept for the process: the clipboard's text lives in the subsystem.
bool videoReady() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool Clipboard::setText(const std::string& text) {
    if (!videoReady()) {
        Log::warning(std::string("clipboard unavailable: ") + SDL_GetError());
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        Log::warning(std::string("clipboard refused the text: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string Clipboard::text() {
    if (!videoReady() || !SDL_HasClipboardText()) return {};
    char* raw = SDL_GetClipboardText();
    std::string out = raw ? raw : "";
    SDL_free(raw);
    return out;
}

#endif

}  // namespace qe
