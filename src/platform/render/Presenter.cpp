/*
 * Draws a scene through SDL, either to a window or into an offscreen surface in memory, and turns
 * SDL events into game input. The two routes have their own renderer and Painter and meet in
 * drawScene, so a screenshot works with no window open. openWindow has to succeed before attach,
 * because attach hooks up drawing only when a window exists. After that pumpEvents delivers input
 * and tracks resizes, while drawFrame paints the view rectangle that updateSize last computed.
 * Screen holds the size of the current target, so the offscreen route swaps it and puts it back.
 */
#include "platform/render/Presenter.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Screen.h"
#include "platform/render/Painter.h"
#include "platform/render/SceneDraw.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiSystem.h"

namespace qe::render {

// Height decides the width of the view. A 1920×1080 window is wider than 3:4, so the view is 1080
// × 0.75 = 810 pixels wide and starts at x = (1920 − 810) / 2 = 555. A 720×1280 window is narrower
// than 960, so it is used whole.
ViewRect fitView(int w, int h) {
    // Portrait up to 3:4 uses the whole window; wider windows get bars at the sides.
    constexpr float kWidest = 3.f / 4.f;
    // A window without area still gives a view of at least 1×1, so sizes derived from it are never
    // zero.
    if (w <= 0 || h <= 0) return {0, 0, std::max(w, 1), std::max(h, 1)};
    if (float(w) <= float(h) * kWidest) return {0, 0, w, h};
    int vw = int(float(h) * kWidest + 0.5f);
    return {(w - vw) / 2, 0, vw, h};
}

namespace {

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

}  // namespace

// Owns the SDL objects of both routes. A Painter draws through its renderer, so it is released
// before that renderer wherever either is torn down.
struct Presenter::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* windowRenderer = nullptr;
    std::unique_ptr<Painter> windowPainter;
    ViewRect view;
    // Drawable pixels per window coordinate unit, 2 where 1440 points cover 2880 pixels. Mouse
    // events arrive in points, the view is in pixels.
    float pixelsPerPoint = 1;
    // True while this object holds SDL's video subsystem, so that each successful init is matched
    // by one quit.
    bool videoInit = false;

    SDL_Surface* surface = nullptr;
    SDL_Renderer* surfaceRenderer = nullptr;
    std::unique_ptr<Painter> surfacePainter;

    std::string error;
    // Set by a quit or close event and not cleared afterwards, so later pumpEvents calls with a
    // window keep returning false.
    bool closeRequested = false;

    // The software renderer draws into the surface's memory, so it goes before the surface.
    ~Impl() {
        closeWindow();
        surfacePainter.reset();
        if (surfaceRenderer) SDL_DestroyRenderer(surfaceRenderer);
        if (surface) SDL_FreeSurface(surface);
    }

    // Also undoes a half-finished openWindow: each step checks what exists and the fields are
    // reset, so calling it twice does no harm.
    void closeWindow() {
        windowPainter.reset();
        if (windowRenderer) SDL_DestroyRenderer(windowRenderer);
        if (window) SDL_DestroyWindow(window);
        windowRenderer = nullptr;
        window = nullptr;
        if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit = false;
    }

    // Needs both the window and its renderer. It runs once on opening and again on size events,
    // keeping the scale, the view and Screen in step.
    void updateSize() {
        int dw = 0, dh = 0, ww = 0, wh = 0;
        SDL_GetRendererOutputSize(windowRenderer, &dw, &dh);
        SDL_GetWindowSize(window, &ww, &wh);
        pixelsPerPoint = ww > 0 ? float(dw) / float(ww) : 1;
        view = fitView(dw, dh);
        Screen::set(view.w, view.h);
    }

    // Window points → game-view pixels, origin bottom-left.
    Vec2 toView(float x, float y) const {
        // With 960×540 points over 1920×1080 pixels, the point (480, 270) becomes pixel (960,
        // 540), then (405, 540) in the 810-wide view, its centre. Positions over the side bars
        // come out below 0 or beyond the view's width.
        float px = x * pixelsPerPoint - float(view.x), py = y * pixelsPerPoint - float(view.y);
        return {px, float(view.h) - py};
    }

    // Keeps one surface and rebuilds it only when the size changes, so repeated renders at one
    // size reuse the renderer and painter. On failure it fills in error and returns false.
    bool offscreen(int w, int h) {
        if (surface && surface->w == w && surface->h == h) return true;
        surfacePainter.reset();
        if (surfaceRenderer) SDL_DestroyRenderer(surfaceRenderer);
        if (surface) SDL_FreeSurface(surface);
        surfaceRenderer = nullptr;
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) {
            error = std::string("offscreen surface: ") + SDL_GetError();
            return false;
        }
        surfaceRenderer = SDL_CreateSoftwareRenderer(surface);
        if (!surfaceRenderer) {
            error = std::string("offscreen renderer: ") + SDL_GetError();
            SDL_FreeSurface(surface);
            // Clearing the surface matters: otherwise the next call of the same size would take
            // the early return with no renderer or painter.
            surface = nullptr;
            return false;
        }
        surfacePainter = std::make_unique<Painter>(surfaceRenderer);
        return true;
    }

    // Draws into the offscreen surface with Screen set to its size for the duration.
    bool renderOffscreen(Scene& scene, int w, int h) {
        if (!offscreen(w, h)) return false;
        // Remembered so that the window's size is in force again after the offscreen drawing.
        int sw = Screen::width(), sh = Screen::height();
        Screen::set(w, h);
        surfacePainter->begin(w, h);
        drawScene(*surfacePainter, scene);
        surfacePainter->end();
        // SDL may batch draw commands; the flush makes sure they have reached the surface before
        // its pixels are read.
        SDL_RenderFlush(surfaceRenderer);
        Screen::set(sw, sh);
        return true;
    }

    // The frame is opaque; blending leaves alpha a hair under 255 in places.
    void makeOpaque() {
        SDL_LockSurface(surface);
        for (int y = 0; y < surface->h; ++y) {
            // Rows are stepped by pitch, which is in bytes and may exceed the width times four.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                    size_t(y) * size_t(surface->pitch));
            for (int x = 0; x < surface->w; ++x) row[x] |= 0xFF000000u;
        }
        SDL_UnlockSurface(surface);
    }
};

Presenter::Presenter() : impl_(std::make_unique<Impl>()) {}
Presenter::~Presenter() = default;

const std::string& Presenter::error() const {
    return impl_->error;
}

bool Presenter::hasWindow() const {
    return impl_->window != nullptr;
}

void Presenter::closeWindow() {
    impl_->closeWindow();
}

// Every failure after the init stores its message first and then calls closeWindow, so the cleanup
// cannot replace SDL's error text and a later attempt starts from nothing.
bool Presenter::openWindow(const std::string& title) {
    Impl& m = *impl_;
    if (m.window) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m.error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    m.videoInit = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers initialise successfully but show nothing, so they count as having no display.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) {
        m.error = std::string("no display (video driver ") + (driver ? driver : "none") + ")";
        m.closeWindow();
        return false;
    }
    // Portrait at the reference aspect, as tall as the display comfortably allows.
    int h = 1280;
    SDL_Rect usable;
    // With 1000 usable pixels the height becomes 920 and the width 920 × 9 / 16 = 517; without
    // usable bounds it stays 1280 by 720.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
        h = std::min(h, int(float(usable.h) * 0.92f));
    int w = h * 9 / 16;
    m.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) {
        m.error = std::string("cannot open a window: ") + SDL_GetError();
        m.closeWindow();
        return false;
    }
    SDL_SetWindowMinimumSize(m.window, 180, 320);
    m.windowRenderer =
        SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Falls back to software drawing where no accelerated renderer with vsync can be made.
    if (!m.windowRenderer)
        m.windowRenderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (!m.windowRenderer) {
        m.error = std::string("cannot draw to the window: ") + SDL_GetError();
        m.closeWindow();
        return false;
    }
    m.windowPainter = std::make_unique<Painter>(m.windowRenderer);
    // Text input starts switched off; pumpEvents switches it on once a field has focus.
    SDL_StopTextInput();
    m.updateSize();
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m.windowRenderer, &info) == 0)
        Log::info(std::string("window open, drawing with ") + info.name);
    return true;
}

void Presenter::attach(Engine& engine) {
    ui::install(engine);
    // The callback captures this Presenter, which therefore has to outlive the engine's use of it.
    // Opening a window after attach does not add the draw step.
    if (hasWindow()) engine.setDraw([this](Scene& s) { drawFrame(s); });
}

// Drains the whole SDL queue in one call, then matches text input to the focus.
bool Presenter::pumpEvents() {
    Impl& m = *impl_;
    if (!m.window) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                m.closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED)
                    m.updateSize();
                else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    m.closeRequested = true;
                break;
            case SDL_MOUSEMOTION:
                Input::queuePointerMove(m.toView(float(e.motion.x), float(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    Input::queuePointerDown(m.toView(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    Input::queuePointerUp(m.toView(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEWHEEL:
                // SDL counts scrolling away from the user as positive; the UI queue gets the
                // opposite sign.
                ui::queueWheel(-e.wheel.preciseY);
                break;
            case SDL_TEXTINPUT:
                ui::queueText(e.text.text);
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode k = e.key.keysym.sym;
                // Held keys repeat only for text editing below, so holding Backspace keeps
                // deleting while the game sees a single press.
                if (!e.key.repeat) Input::queueKeyDown(keyOf(k));
                if (!ui::focusedInput()) break;
                // The GUI modifier is Command on a Mac, so the usual paste shortcut works there
                // too.
                bool ctrl = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
                if (k == SDLK_BACKSPACE) ui::queueEdit(ui::Edit::Backspace);
                if (k == SDLK_DELETE) ui::queueEdit(ui::Edit::Delete);
                if (k == SDLK_LEFT) ui::queueEdit(ui::Edit::Left);
                if (k == SDLK_RIGHT) ui::queueEdit(ui::Edit::Right);
                if (k == SDLK_HOME) ui::queueEdit(ui::Edit::Home);
                if (k == SDLK_END) ui::queueEdit(ui::Edit::End);
                if (k == SDLK_RETURN || k == SDLK_KP_ENTER) ui::queueEdit(ui::Edit::Enter);
                if (k == SDLK_TAB) ui::queueEdit(ui::Edit::Tab);
                if (ctrl && k == SDLK_v && SDL_HasClipboardText()) {
                    char* clip = SDL_GetClipboardText();
                    if (clip) ui::queueText(clip);
                    // SDL allocated the clipboard text, so SDL has to free it.
                    SDL_free(clip);
                }
                break;
            }
            case SDL_KEYUP:
                Input::queueKeyUp(keyOf(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
    // The on-screen keyboard (phones) and IME follow the focused field.
    bool want = ui::focusedInput() != nullptr;
    // Checking the current state means SDL is called only when the focus changes between a field
    // and none, not on every pump.
    if (want && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!want && SDL_IsTextInputActive()) SDL_StopTextInput();
    return !m.closeRequested;
}

void Presenter::drawFrame(Scene& scene) {
    Impl& m = *impl_;
    if (!m.window) return;
    SDL_RenderSetViewport(m.windowRenderer, nullptr);
    SDL_Color bars = sdlColor(theme::kSkyBottom);
    // The side bars get the theme colour at 60% brightness, so a channel of 200 becomes 120.
    SDL_SetRenderDrawColor(m.windowRenderer, Uint8(bars.r * 0.6f), Uint8(bars.g * 0.6f),
                           Uint8(bars.b * 0.6f), 255);
    SDL_RenderClear(m.windowRenderer);
    SDL_Rect vp{m.view.x, m.view.y, m.view.w, m.view.h};
    // The viewport shifts the origin to the view's corner and clips there, so scene drawing cannot
    // spill onto the bars.
    SDL_RenderSetViewport(m.windowRenderer, &vp);
    m.windowPainter->begin(m.view.w, m.view.h);
    drawScene(*m.windowPainter, scene);
    m.windowPainter->end();
    SDL_RenderPresent(m.windowRenderer);
}

// A bad size or a failed render gives an empty Frame with w and h at 0, which callers should check
// before reading pixels.
Frame Presenter::renderOffscreen(Scene& scene, int w, int h) {
    Frame f;
    Impl& m = *impl_;
    if (w <= 0 || h <= 0 || !m.renderOffscreen(scene, w, h)) return f;
    m.makeOpaque();
    f.w = w;
    f.h = h;
    f.argb.resize(size_t(w) * size_t(h));
    SDL_LockSurface(m.surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(m.surface->pixels) + size_t(y) * size_t(m.surface->pitch));
        // Copies only the w visible pixels of each row, leaving out any padding, so Frame::at can
        // index by width alone.
        std::copy(row, row + w, f.argb.begin() + ptrdiff_t(y) * w);
    }
    SDL_UnlockSurface(m.surface);
    return f;
}

// Leaves out the alpha pass and the copy, so the time measured is that of drawing alone.
bool Presenter::drawOffscreen(Scene& scene, int w, int h) {
    return w > 0 && h > 0 && impl_->renderOffscreen(scene, w, h);
}

// Checks its arguments before rendering, and saves straight from the surface without building a
// Frame.
std::string Presenter::screenshot(Scene& scene, const std::string& path, int w, int h) {
    Impl& m = *impl_;
    if (path.empty()) return "screenshot needs a file path";
    if (w <= 0 || h <= 0) return "screenshot needs a positive size";
    if (!m.renderOffscreen(scene, w, h)) return m.error;
    m.makeOpaque();
    if (IMG_SavePNG(m.surface, path.c_str()) != 0)
        return "cannot write " + path + ": " + IMG_GetError();
    return {};
}

}  // namespace qe::render
