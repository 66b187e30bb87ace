#pragma once
// Hoops: a scoring trigger, rim-touch triggers and the gates that let the ball through the net
// from above only. A pass without a rim touch in the second before it is a dunk and raises the
// combo; a touched pass scores one point.
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/physics/Collider2D.h"
#include "round/gameManager.h"

namespace quillo::round {

class ringManager : public qe::ComponentT<ringManager> {
  public:
    static constexpr const char* kTypeName = "ringManager";
    static int tch;  // 1 while a rim touch of the last second is pending

    qe::ObjRef bound;  // hidden the moment the hoop is scored
    qe::ObjRef dad;    // the hoop, hidden a moment later
    qe::Ref<gameManager> gm;
    qe::ObjRef explosion;  // shown when the hoop goes
    qe::Ref<qe::AudioSource> sound;

    void describe(qe::Fields& f) override;
    void start() override;
    void onTriggerEnter(qe::Object& other) override;
    qe::Routine desactivation();
};

class touchCounter : public qe::ComponentT<touchCounter> {
  public:
    static constexpr const char* kTypeName = "touchCounter";
    void onTriggerEnter(qe::Object& other) override;
    qe::Routine dunk();
};

// Switches `col` off as the ball enters.
class ring2 : public qe::ComponentT<ring2> {
  public:
    static constexpr const char* kTypeName = "ring2";
    qe::Ref<qe::Collider2D> col;
    void describe(qe::Fields& f) override;
    void onTriggerEnter(qe::Object& other) override;
};

// Switches `col` back on as the ball enters.
class ring3 : public qe::ComponentT<ring3> {
  public:
    static constexpr const char* kTypeName = "ring3";
    qe::Ref<qe::Collider2D> col;
    void describe(qe::Fields& f) override;
    void onTriggerEnter(qe::Object& other) override;
};

// Marks a hoop's object.
class ring : public qe::ComponentT<ring> {
  public:
    static constexpr const char* kTypeName = "ring";
};

}  // namespace quillo::round
