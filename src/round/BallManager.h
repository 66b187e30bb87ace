#pragma once
// Creates the round's ball from the chosen skin and turns taps into kicks: every kick stops the
// ball and pushes it up and to one side, the side alternating from kick to kick.
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/physics/RigidBody2D.h"

namespace quillo::round {

class BallManager : public qe::ComponentT<BallManager> {
  public:
    static constexpr const char* kTypeName = "BallManager";
    static constexpr float kMaxSpeed = 8;

    std::vector<qe::ObjRef> balls;
    qe::ObjRef ball;
    qe::Ref<qe::RigidBody2D> r;
    qe::Vec2 vpower{3.5f, 6};

    void describe(qe::Fields& f) override;
    // The ball must exist before anyone's start looks for it, so it is made here.
    void awake() override;
    void update() override;
    void fixedUpdate() override;
    void kick();
};

// Lives on every ball skin: the shop's values for the skin, and its bounce sound in a round.
class ball : public qe::ComponentT<ball> {
  public:
    static constexpr const char* kTypeName = "ball";

    int price = 0;
    int number = 0;
    bool owned = false;
    bool ads = false;
    int numberAds = 5;
    int init = 0;
    qe::Ref<qe::AudioSource> sound;

    void describe(qe::Fields& f) override;
    void start() override;
    void onCollisionEnter(const qe::Contact& contact) override;
};

}  // namespace quillo::round
