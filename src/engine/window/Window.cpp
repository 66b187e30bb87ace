#include "engine/window/Window.h"

#include <SDL.h>

#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/window/InputFeed.h"

namespace qe::window {

ViewRect fitView(int w, int h) {
    // Portrait up to 3:4 uses the whole window; wider windows get bars at the sides.
    constexpr float kWidest = 3.f / 4.f;
    if (w <= 0 || h <= 0) return {0, 0, std::max(w, 1), std::max(h, 1)};
    if (float(w) <= float(h) * kWidest) return {0, 0, w, h};
    int vw = int(float(h) * kWidest + 0.5f);
    return {(w - vw) / 2, 0, vw, h};
}

namespace {

// Without a graphics device OpenGL draws on the CPU (Mesa's llvmpipe, on a virtual machine or a
// virtual display): SDL's own software renderer then draws the game's frames in half the time,
// and loads none of a GL driver's hundred megabytes.
bool drawsOnTheCpu() {
#ifdef __linux__
    if (std::getenv("SDL_RENDER_DRIVER")) return false;  // the user's choice
    auto exists = [](const char* path) { return ::access(path, F_OK) == 0; };
    return !exists("/dev/dri") && !exists("/dev/nvidia0");
#else
    return false;
#endif
}

Key keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:  // the phone's back key reads as escape, as the menus expect
            return Key::Escape;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        default:
            return Key::Other;
    }
}

// libwayland writes its own error line when it has no socket to connect to, before SDL goes on
// to the next driver. Where it cannot connect anyway (no socket given, no runtime folder to find
// one in) the Wayland driver is left out of SDL's tries, unless the user named the drivers.
bool waylandReachable() {
    if (std::getenv("WAYLAND_SOCKET")) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display && display[0] == '/') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/';
}

void leaveOutUnreachableWayland() {
    if (std::getenv("SDL_VIDEODRIVER") || SDL_GetHint(SDL_HINT_VIDEODRIVER) || waylandReachable())
        return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ",";
        drivers += name;
    }
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

std::optional<ui::Edit> editOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_BACKSPACE:
            return ui::Edit::Backspace;
        case SDLK_DELETE:
            return ui::Edit::Delete;
        case SDLK_LEFT:
            return ui::Edit::Left;
        case SDLK_RIGHT:
            return ui::Edit::Right;
        case SDLK_HOME:
            return ui::Edit::Home;
        case SDLK_END:
            return ui::Edit::End;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return ui::Edit::Enter;
        case SDLK_TAB:
            return ui::Edit::Tab;
        default:
            return std::nullopt;
    }
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ViewRect view;
    float pixelsPerPoint = 1;
    bool videoInit = false;
    bool closeRequested = false;
    std::string error;

    ~Impl() { close(); }

    void close() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
        if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit = false;
    }

    void updateSize() {
        int dw = 0, dh = 0, ww = 0, wh = 0;
        SDL_GetRendererOutputSize(renderer, &dw, &dh);
        SDL_GetWindowSize(window, &ww, &wh);
        pixelsPerPoint = ww > 0 ? float(dw) / float(ww) : 1;
        view = fitView(dw, dh);
        Screen::set(view.w, view.h);
    }

    // Window points → game-view pixels, origin bottom-left.
    Vec2 toView(float x, float y) const {
        float px = x * pixelsPerPoint - float(view.x), py = y * pixelsPerPoint - float(view.y);
        return {px, float(view.h) - py};
    }

    // The first finger down is the pointer until it lifts; others are ignored.
    SDL_FingerID primary = 0;
    bool touching = false;
    void finger(const SDL_TouchFingerEvent& f) {
        if (touching && f.fingerId != primary) return;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        Vec2 at = toView(f.x * float(ww), f.y * float(wh));
        if (f.type == SDL_FINGERDOWN) {
            if (touching) return;
            touching = true;
            primary = f.fingerId;
            pointerDown(at);
        } else if (f.type == SDL_FINGERMOTION) {
            if (touching) pointerMove(at);
        } else if (touching) {
            touching = false;
            pointerUp(at);
        }
    }
    void keyDown(const SDL_KeyboardEvent& key) {
        SDL_Keycode k = key.keysym.sym;
        window::keyDown(keyOf(k), editOf(k), key.repeat != 0);
        bool ctrl = (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
        if (ctrl && k == SDLK_v && wantsText() && SDL_HasClipboardText()) {
            char* clip = SDL_GetClipboardText();
            if (clip) typed(clip);
            SDL_free(clip);
        }
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED)
                    updateSize();
                else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    closeRequested = true;
                break;
            // A touch screen's mouse events are SDL's copies of its touches: the touches
            // themselves drive the pointer.
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    pointerMove(toView(float(e.motion.x), float(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    pointerDown(toView(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    pointerUp(toView(float(e.button.x), float(e.button.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                finger(e.tfinger);
                break;
            case SDL_MOUSEWHEEL:
                wheel(-e.wheel.preciseY);
                break;
            case SDL_TEXTINPUT:
                typed(e.text.text);
                break;
            case SDL_KEYDOWN:
                keyDown(e.key);
                break;
            case SDL_KEYUP:
                window::keyUp(keyOf(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

const std::string& Window::error() const {
    return impl_->error;
}

bool Window::isOpen() const {
    return impl_->window != nullptr;
}

void Window::close() {
    impl_->close();
}

SDL_Renderer* Window::canvas() const {
    return impl_->renderer;
}

ViewRect Window::view() const {
    return impl_->view;
}

bool Window::open(const std::string& title) {
    Impl& m = *impl_;
    if (m.window) return true;
    leaveOutUnreachableWayland();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m.error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    m.videoInit = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) {
        m.error = std::string("no display (video driver ") + (driver ? driver : "none") + ")";
        m.close();
        return false;
    }
#ifdef __EMSCRIPTEN__
    // The page's canvas, as its style sizes it (the whole screen of a phone); drawn at the
    // device's pixels.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    int w = std::max(1, int(cssW)), h = std::max(1, int(cssH));
#else
    // Portrait at the reference aspect, as tall as the display comfortably allows.
    int h = 1280;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
        h = std::min(h, int(float(usable.h) * 0.92f));
    int w = h * 9 / 16;
#endif
    m.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) {
        m.error = std::string("cannot open a window: ") + SDL_GetError();
        m.close();
        return false;
    }
    SDL_SetWindowMinimumSize(m.window, 180, 320);
    if (drawsOnTheCpu()) {
        // The window's pixels straight to the display, not through a GL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        m.renderer =
            SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (!m.renderer) {
        m.error = std::string("cannot draw to the window: ") + SDL_GetError();
        m.close();
        return false;
    }
    SDL_StopTextInput();
    m.updateSize();
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m.renderer, &info) == 0)
        Log::info(std::string("window open, drawing with ") + info.name);
    return true;
}

bool Window::pumpEvents() {
    Impl& m = *impl_;
    if (!m.window) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) m.handle(e);
    // The on-screen keyboard (phones) and IME follow the focused field.
    bool want = wantsText();
    if (want && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!want && SDL_IsTextInputActive()) SDL_StopTextInput();
    return !m.closeRequested;
}

}  // namespace qe::window
