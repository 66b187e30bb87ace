#pragma once
// A live scene built by each test, with the UI pass installed, and taps in game-view pixels.
#include <gtest/gtest.h>

#include <functional>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"

namespace uitest {

// Counts presses the game sees, as the round's ball does.
struct PressCounter : qe::ComponentT<PressCounter> {
    static constexpr const char* kTypeName = "PressCounter";
    int presses = 0;
    int clicks = 0;
    void describe(qe::Fields& f) override {
        f.op("poke", [this] { ++clicks; });
    }
    void update() override { presses += qe::Input::getMouseButtonDown(0); }
};

class UiTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override { qe::ui::install(engine); }
    void build(std::function<void(qe::Scene&)> fn) {
        qe::SceneManager::registerScene("ui", std::move(fn));
        qe::SceneManager::load("ui");
        engine.frame();
    }
    template <class W>
    W& widget(qe::Scene& s, const char* name, qe::Vec2 anchor, qe::Vec2 pos, qe::Vec2 size,
              qe::Object* parent = nullptr) {
        auto& w = s.create(name, parent).addComponent<W>();
        w.rect.anchor = w.rect.pivot = anchor;
        w.rect.pos = pos;
        w.rect.size = size;
        return w;
    }
    // Canvas reference pixels → game-view pixels.
    static qe::Vec2 px(qe::Vec2 canvas) { return qe::Canvas::toScreen(canvas); }
    void tap(qe::Vec2 screen) {
        qe::Input::queuePointerDown(screen);
        qe::Input::queuePointerUp(screen);
        engine.frame();
    }
    void tapCanvas(qe::Vec2 canvas) { tap(px(canvas)); }
    qe::Engine engine;
};

}  // namespace uitest
