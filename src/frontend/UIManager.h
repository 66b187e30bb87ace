#pragma once
// The home menu's ad-settings button: forget the consent answer and go back to the start-up
// scene, which asks the question again.
#include "engine/core/Component.h"

namespace quillo::frontend {

class UIManager : public qe::ComponentT<UIManager> {
  public:
    static constexpr const char* kTypeName = "UIManager";
    int startupScene = 0;  // build index of the start-up scene (the scene sets it)

    void describe(qe::Fields& f) override;
    void OnUserClickAdsSettings();
};

}  // namespace quillo::frontend
