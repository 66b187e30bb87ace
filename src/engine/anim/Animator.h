#pragma once
// A small stand-in for an animation controller: boolean parameters drive tweens of the object's
// scale, local position and opacity. Each motion runs towards its "to" state while its parameter
// equals `when`, and back towards "from" otherwise; it starts in the "from" state.
//   auto& anim = panel.addComponent<Animator>();
//   anim.addScale("open", {0.6f, 0.6f}, {1, 1});
//   anim.addFade("open", 0, 1);
//   anim.setBool("open", true);  // pops the panel in
// Both the world's drawing (render) and the UI's layout (ui) read it, so it lives below both.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

enum class Ease { Linear, OutCubic, OutBack, InOutSine };
float ease(Ease e, float t);

class Animator : public ComponentT<Animator> {
  public:
    static constexpr const char* kTypeName = "Animator";
    struct Motion {
        std::string parameter = "open";
        bool when = true;
        float duration = 0.35f;  // seconds
        Ease easing = Ease::OutCubic;
        bool scale = false;
        Vec2 scaleFrom{1, 1}, scaleTo{1, 1};
        bool move = false;
        Vec3 moveFrom, moveTo;  // local positions
        bool fade = false;
        float alphaFrom = 1, alphaTo = 1;
        float progress = 0;  // 0 = from, 1 = to
    };
    std::vector<Motion> motions;
    bool unscaledTime = false;  // run while the game is paused

    Motion& addScale(const std::string& param, Vec2 from, Vec2 to, float duration = 0.35f);
    Motion& addMove(const std::string& param, Vec3 from, Vec3 to, float duration = 0.35f);
    Motion& addFade(const std::string& param, float from, float to, float duration = 0.25f);

    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    // Product of the fade motions' current opacity; drawing multiplies it into the object's
    // renderers and widgets and those of its children.
    float alpha() const;
    // True while any motion is between its states or heading away from where it is.
    bool animating() const;

    void describe(Fields& f) override;
    void update() override;

  private:
    Motion& add(const std::string& param, float duration);
    void apply(bool force);
    std::map<std::string, bool> params_;
    bool applied_ = false;
};

}  // namespace qe
