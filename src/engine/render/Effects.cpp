/*
 * Simulates particles and leaves drawing them to whoever reads particles(). Calling play() only
 * sets flags; update() does the emitting, either a whole burst at once or a flame's share for the
 * elapsed time. It emits first, then moves and ages what is alive, so new particles take their
 * first step in the same update. Time standing still stops motion and ageing, but a pending burst
 * still appears.
 */
#include "engine/render/Effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/Shape.h"

namespace qe {

void ShapeRenderer::describe(Fields& f) {
    f.field("radius", radius);
    f.field("size", size);
    f.field("z", z);
}

void ParticleSystem::describe(Fields& f) {
    f.field("count", count);
    f.field("lifetime", lifetime);
}

void ParticleSystem::onEnable() {
    if (playOnEnable) play();
}

void ParticleSystem::engineActivated(bool active) {
    // Hidden effects drop what they were showing; showing them again starts afresh.
    if (!active) {
        particles_.clear();
        playing_ = false;
        burstPending_ = false;
    }
}

void ParticleSystem::play() {
    playing_ = true;
    ++plays_;
    // The kind is read at the next update: code often sets it just after adding the component.
    burstPending_ = true;
    carry_ = 0;
}

void ParticleSystem::stop() {
    // Only emission ends here; particles already out move on until their life runs out.
    playing_ = false;
    burstPending_ = false;
}

float ParticleSystem::random() {
    // Own generator: effects must not shift the game's seeded draws.
    if (seed_ == 0) {
        static uint32_t next = 0x2545F491u;
        next = next * 1664525u + 1013904223u;
        seed_ = next | 1u;
    }
    // Xorshift never leaves zero, hence the seed forced odd above. The top 24 bits fit a float
    // exactly, so the result is at least 0 and below 1.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return float(seed_ >> 8) / float(1u << 24);
}

void ParticleSystem::spawn(Vec2 at, int n) {
    bool burst = kind == ParticleKind::Burst;
    for (int i = 0; i < n; ++i) {
        float a = (direction + (random() - 0.5f) * spread) * kDegToRad;
        float v = speed * (burst ? 0.35f + 0.65f * random() : 0.7f + 0.3f * random());
        Particle p;
        p.pos = at;
        if (!burst) p.pos = p.pos + Vec2{(random() - 0.5f) * size, (random() - 0.5f) * size};
        p.vel = {std::cos(a) * v, std::sin(a) * v};
        p.life = std::max(0.05f, lifetime * (0.6f + 0.4f * random()));
        particles_.push_back(p);
    }
}

void ParticleSystem::update() {
    float dt = Time::deltaTime();
    Vec2 at = object().position().xy();
    if (burstPending_) {
        burstPending_ = false;
        if (kind == ParticleKind::Burst) spawn(at, std::max(0, count));
    }
    if (playing_ && kind == ParticleKind::Flame && dt > 0) {
        // The fraction is kept for later frames: 40 per second at 60 frames adds about 0.67, so
        // the first frame emits none and the second, at 1.33, emits one.
        carry_ += float(std::max(0, count)) * dt;
        int n = int(carry_);
        carry_ -= float(n);
        spawn(at, n);
    }
    if (dt > 0) {
        // Exponential decay keeps drag independent of the frame rate: two half steps slow a
        // particle as much as one full step.
        float keep = std::exp(-drag * dt);
        for (Particle& p : particles_) {
            p.vel = p.vel * keep;
            p.vel.y -= gravity * dt;
            p.pos = p.pos + p.vel * dt;
            p.age += dt;
        }
        std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    }
    if (kind == ParticleKind::Burst && playing_ && !burstPending_ && particles_.empty())
        playing_ = false;
}

void Glow::describe(Fields& f) {
    f.field("radius", radius);
}

}  // namespace qe
