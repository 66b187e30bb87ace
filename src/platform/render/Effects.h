#pragma once
// Particles (a one-off burst or a continuous flame) and a soft light glow.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace qe {

enum class ParticleKind { Burst, Flame };

class ParticleSystem : public ComponentT<ParticleSystem> {
  public:
    static constexpr const char* kTypeName = "ParticleSystem";
    ParticleKind kind = ParticleKind::Burst;
    Color color = Color::rgb(255, 200, 80);
    Color color2 = Color::rgb(255, 60, 20, 0);  // colour at the end of a particle's life
    int count = 40;                             // burst size, or particles per second for a flame
    float lifetime = 0.8f;                      // seconds
    float speed = 3;                            // world units per second
    float size = 0.15f;                         // world units
    float spread = 360;                         // degrees around `direction`
    float direction = 90;                       // degrees; 90 = up
    bool playOnEnable = true;
    int sortingLayer = 5;

    void describe(Fields& f) override;
    void onEnable() override;
    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    // Number of play() calls, for tests and the inspector.
    int plays() const { return plays_; }

  private:
    bool playing_ = false;
    int plays_ = 0;
};

class Glow : public ComponentT<Glow> {
  public:
    static constexpr const char* kTypeName = "Glow";
    Color color = Color::rgb(255, 240, 200, 120);
    float radius = 1.5f;
    int sortingLayer = -1;
    void describe(Fields& f) override;
};

}  // namespace qe
