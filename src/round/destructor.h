#pragma once
// The out-of-bounds trigger: whatever reaches it ends the round, so the scene keeps every body
// but the ball away from it.
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "round/gameManager.h"

namespace quillo::round {

class destructor : public qe::ComponentT<destructor> {
  public:
    static constexpr const char* kTypeName = "destructor";
    qe::ObjRef ball;
    qe::ObjRef light;
    qe::Ref<gameManager> gm;
    qe::Ref<qe::AudioSource> d;  // loss sound

    void describe(qe::Fields& f) override;
    void start() override;
    void onTriggerEnter(qe::Object& other) override;
};

}  // namespace quillo::round
