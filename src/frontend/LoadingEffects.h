#pragma once
// The start-up scene's loading indicator: a ring that fills, a percentage and a turning holder,
// driven by game time (so it stands still while the consent question is open). What it shows
// lags one frame behind what it computes, and ends at 100.
#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::frontend {

class LoadingEffects : public qe::ComponentT<LoadingEffects> {
  public:
    static constexpr const char* kTypeName = "LoadingEffects";
    qe::ObjRef FxHolder;
    qe::Ref<qe::Image> CircleImg;
    qe::Ref<qe::Label> txtProgress;
    float progress = 0;
    float GameTime = 5;  // seconds left
    float timer = 0;     // 1 / the first GameTime

    void describe(qe::Fields& f) override;
    void awake() override;
    void update() override;
    void onDisable() override;
};

}  // namespace quillo::frontend
