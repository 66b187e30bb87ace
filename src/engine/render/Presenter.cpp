/*
 * Draws a scene through a Painter, either onto the window's canvas or onto an in-memory surface
 * with a software renderer. The window path is installed as the engine's draw callback and
 * presents each frame. The offscreen calls share Impl::renderOffscreen() and differ in what
 * follows: a PNG, a copy of the pixels, or nothing. Both painters live in Impl between frames and
 * are rebuilt when the canvas or the offscreen size changes.
 */
#include "engine/render/Presenter.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/render/Painter.h"
#include "engine/render/SceneDraw.h"
#include "engine/ui/Theme.h"
#include "engine/window/Window.h"

namespace qe::render {

struct Presenter::Impl {
    // Kept to notice a changed canvas; it is not destroyed here.
    SDL_Renderer* windowCanvas = nullptr;
    std::unique_ptr<Painter> windowPainter;

    SDL_Surface* surface = nullptr;
    SDL_Renderer* surfaceRenderer = nullptr;
    std::unique_ptr<Painter> surfacePainter;

    std::string error;

    ~Impl() {
        // The painter goes before the renderer it draws with, and the renderer before the surface
        // it draws into.
        surfacePainter.reset();
        if (surfaceRenderer) SDL_DestroyRenderer(surfaceRenderer);
        if (surface) SDL_FreeSurface(surface);
    }

    bool offscreen(int w, int h) {
        if (surface && surface->w == w && surface->h == h) return true;
        surfacePainter.reset();
        if (surfaceRenderer) SDL_DestroyRenderer(surfaceRenderer);
        if (surface) SDL_FreeSurface(surface);
        // Cleared so that a failure to create the surface leaves no dangling pointer for the
        // destructor.
        surfaceRenderer = nullptr;
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) {
            error = std::string("offscreen surface: ") + SDL_GetError();
            return false;
        }
        surfaceRenderer = SDL_CreateSoftwareRenderer(surface);
        if (!surfaceRenderer) {
            error = std::string("offscreen renderer: ") + SDL_GetError();
            // Without this reset, the next call with the same size would return true above with no
            // renderer or painter.
            SDL_FreeSurface(surface);
            surface = nullptr;
            return false;
        }
        surfacePainter = std::make_unique<Painter>(surfaceRenderer);
        return true;
    }

    // Draws into the offscreen surface with Screen set to its size for the duration.
    bool renderOffscreen(Scene& scene, int w, int h) {
        if (!offscreen(w, h)) return false;
        int sw = Screen::width(), sh = Screen::height();
        Screen::set(w, h);
        surfacePainter->begin(w, h);
        drawScene(*surfacePainter, scene);
        surfacePainter->end();
        // SDL may batch draw commands; the flush brings them to the surface before its pixels are
        // read.
        SDL_RenderFlush(surfaceRenderer);
        Screen::set(sw, sh);
        return true;
    }

    // The frame is opaque; blending leaves alpha a hair under 255 in places.
    void makeOpaque() {
        SDL_LockSurface(surface);
        for (int y = 0; y < surface->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                    size_t(y) * size_t(surface->pitch));
            for (int x = 0; x < surface->w; ++x) row[x] |= 0xFF000000u;
        }
        SDL_UnlockSurface(surface);
    }
};

Presenter::Presenter() : impl_(std::make_unique<Impl>()) {}
Presenter::~Presenter() = default;

void Presenter::attach(Engine& engine, window::Window& window) {
    // The callback refers to this presenter and the window without owning them, so both must
    // outlive its use. A closed window installs nothing.
    if (window.isOpen()) engine.setDraw([this, &window](Scene& s) { drawFrame(s, window); });
}

void Presenter::drawFrame(Scene& scene, window::Window& window) {
    Impl& m = *impl_;
    SDL_Renderer* canvas = window.canvas();
    if (!canvas) return;
    if (m.windowCanvas != canvas) {
        m.windowPainter = std::make_unique<Painter>(canvas);
        m.windowCanvas = canvas;
    }
    window::ViewRect view = window.view();
    SDL_RenderSetViewport(canvas, nullptr);
    // The area around the view gets a darker sky: a channel of 200 becomes 120.
    SDL_Color bars = sdlColor(theme::kSkyBottom);
    SDL_SetRenderDrawColor(canvas, Uint8(bars.r * 0.6f), Uint8(bars.g * 0.6f), Uint8(bars.b * 0.6f),
                           255);
    SDL_RenderClear(canvas);
    SDL_Rect vp{view.x, view.y, view.w, view.h};
    // With this viewport the painter's (0, 0) is the view's corner, not the window's.
    SDL_RenderSetViewport(canvas, &vp);
    m.windowPainter->begin(view.w, view.h);
    drawScene(*m.windowPainter, scene);
    m.windowPainter->end();
    SDL_RenderPresent(canvas);
}

Frame Presenter::renderOffscreen(Scene& scene, int w, int h) {
    Frame f;
    Impl& m = *impl_;
    // On failure the frame stays empty, with w and h 0.
    if (w <= 0 || h <= 0 || !m.renderOffscreen(scene, w, h)) return f;
    m.makeOpaque();
    f.w = w;
    f.h = h;
    f.argb.resize(size_t(w) * size_t(h));
    SDL_LockSurface(m.surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(m.surface->pixels) + size_t(y) * size_t(m.surface->pitch));
        // Copied row by row because the surface may pad its rows, while the frame's are packed.
        std::copy(row, row + w, f.argb.begin() + ptrdiff_t(y) * w);
    }
    SDL_UnlockSurface(m.surface);
    return f;
}

bool Presenter::drawOffscreen(Scene& scene, int w, int h) {
    return w > 0 && h > 0 && impl_->renderOffscreen(scene, w, h);
}

std::string Presenter::screenshot(Scene& scene, const std::string& path, int w, int h) {
    Impl& m = *impl_;
    if (path.empty()) return "screenshot needs a file path";
    if (w <= 0 || h <= 0) return "screenshot needs a positive size";
    // The error text is not cleared by a later success, so it is read only right after a failure.
    if (!m.renderOffscreen(scene, w, h)) return m.error;
    m.makeOpaque();
    if (IMG_SavePNG(m.surface, path.c_str()) != 0)
        return "cannot write " + path + ": " + IMG_GetError();
    return {};
}

}  // namespace qe::render
