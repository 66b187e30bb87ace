#pragma once
// Particles (a one-off burst or a continuous flame) and a soft light glow. Particles live in
// world space: a flame on a moving object leaves a trail. They advance with game time, so a
// pause freezes them, and they draw no numbers from the shared random source.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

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
    float endSize = 0.35f;  // size at the end of life, as a fraction of `size`
    float drag = 1.5f;      // per second
    float gravity = 0;      // world units per second², downwards
    bool additive = false;  // light-like particles brighten what is under them

    struct Particle {
        Vec2 pos, vel;
        float age = 0, life = 1;
    };

    void describe(Fields& f) override;
    void onEnable() override;
    void update() override;
    void engineActivated(bool active) override;
    void play();
    void stop();
    // A flame emits until stopped; a burst plays until its last particle is gone.
    bool isPlaying() const { return playing_; }
    // Number of play() calls, for tests and the inspector.
    int plays() const { return plays_; }
    const std::vector<Particle>& particles() const { return particles_; }

  private:
    float random();
    void spawn(Vec2 at, int n);
    bool playing_ = false;
    bool burstPending_ = false;
    int plays_ = 0;
    float carry_ = 0;
    uint32_t seed_ = 0;
    std::vector<Particle> particles_;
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
