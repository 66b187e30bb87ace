#pragma once
// The sound button: switches all game sound off and on. Off pauses the whole audio output, so
// every sound, music included, stops where it is and goes on when switched back on. The choice
// is the preference "muted" (1 off, anything else on), applied by every scene that carries one.
#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::frontend {

class SoundManager : public qe::ComponentT<SoundManager> {
  public:
    static constexpr const char* kTypeName = "SoundManager";
    qe::Ref<qe::Image> soundOnIcon;
    qe::Ref<qe::Image> soundffIcon;
    bool muted = false;

    void describe(qe::Fields& f) override;
    void start() override;
    void OnButtonPress();
    void Load();
    void Save();
    void UpdateButtonIcon();
};

}  // namespace quillo::frontend
