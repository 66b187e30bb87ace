#pragma once
// The shop scene's own small components: the skin preview and the price tag.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widget.h"
#include "frontend/BallShop.h"

namespace quillo::scenes {

// Plays the skin on display: a hop and a turn every second or so, its shadow shrinking under it.
class ShopPreview : public qe::ComponentT<ShopPreview> {
  public:
    static constexpr const char* kTypeName = "ShopPreview";
    qe::Ref<frontend::shop> Shop;
    qe::ObjRef shadow;
    float t = 0;  // unscaled seconds the current skin has been on display
    void describe(qe::Fields& f) override;
    void update() override;

  private:
    qe::Object* last_ = nullptr;
};

// Shows the shop's price text: a price with a coin, "owned" in the player's language, or
// nothing for a video skin.
class PriceTag : public qe::ComponentT<PriceTag> {
  public:
    static constexpr const char* kTypeName = "PriceTag";
    qe::Ref<qe::Label> source, shown;
    qe::ObjRef coin;
    void describe(qe::Fields& f) override;
    void update() override;
};

}  // namespace quillo::scenes
