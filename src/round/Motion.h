#pragma once
// Small motion components: objects that travel or turn with the ball, spinners, back-and-forth
// movers and a one-time slide. Movers and the slide run on the game clock, so every mover in
// every segment swings in step and a pause freezes them.
#include "engine/core/Component.h"

namespace quillo::round {

class follow : public qe::ComponentT<follow> {
  public:
    static constexpr const char* kTypeName = "follow";
    qe::ObjRef ball;
    float x = 0, y = 0;  // offset from the ball
    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
};

class followRotation : public qe::ComponentT<followRotation> {
  public:
    static constexpr const char* kTypeName = "followRotation";
    qe::ObjRef ball;
    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
};

class rotation : public qe::ComponentT<rotation> {
  public:
    static constexpr const char* kTypeName = "rotation";
    float speed = 1;  // degrees per second
    void describe(qe::Fields& f) override;
    void update() override;
};

class movement : public qe::ComponentT<movement> {
  public:
    static constexpr const char* kTypeName = "movement";
    int distance = 0;  // world units
    qe::Vec3 position1, position2;
    bool y = false;  // travel along y instead of x
    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
};

class animate : public qe::ComponentT<animate> {
  public:
    static constexpr const char* kTypeName = "animate";
    qe::Vec2 position;  // where the slide ends
    qe::Vec2 p;         // where it starts
    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
};

}  // namespace quillo::round
