/*
 * Turns named booleans into timed tweens of an object. setBool only records a value; on update
 * each motion compares its parameter with the value it waits for and moves its progress towards 1
 * or 0, after which apply eases that progress into the transform. Opacity takes no part in that
 * write: alpha works it out from the same progress whenever it is asked.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace qe {

float ease(Ease e, float t) {
    t = clamp01(t);
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::OutBack: {
            // c1 sets how far the curve shoots past 1 before it settles: at t = 0.5 it already
            // gives about 1.09. The ends still land on 0 and 1.
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::InOutSine:
            return 0.5f - 0.5f * std::cos(t * 3.14159265f);
    }
    return t;
}

Animator::Motion& Animator::add(const std::string& param, float duration) {
    Motion m;
    m.parameter = param;
    m.duration = duration;
    motions.push_back(m);
    // The reference points into the vector, so finish adjusting a motion before adding the next
    // one, which may move the storage.
    return motions.back();
}

Animator::Motion& Animator::addScale(const std::string& param, Vec2 from, Vec2 to, float d) {
    Motion& m = add(param, d);
    m.easing = Ease::OutBack;
    m.scale = true;
    m.scaleFrom = from;
    m.scaleTo = to;
    return m;
}

Animator::Motion& Animator::addMove(const std::string& param, Vec3 from, Vec3 to, float d) {
    Motion& m = add(param, d);
    m.move = true;
    m.moveFrom = from;
    m.moveTo = to;
    return m;
}

Animator::Motion& Animator::addFade(const std::string& param, float from, float to, float d) {
    Motion& m = add(param, d);
    m.fade = true;
    m.alphaFrom = from;
    m.alphaTo = to;
    return m;
}

void Animator::setBool(const std::string& name, bool value) {
    params_[name] = value;
}

bool Animator::getBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
}

float Animator::alpha() const {
    float a = 1;
    for (const Motion& m : motions)
        if (m.fade) a *= clamp01(lerp(m.alphaFrom, m.alphaTo, ease(Ease::Linear, m.progress)));
    return a;
}

bool Animator::animating() const {
    for (const Motion& m : motions) {
        float target = getBool(m.parameter) == m.when ? 1.f : 0.f;
        if (m.progress != target) return true;
    }
    return false;
}

void Animator::describe(Fields& f) {
    f.field("unscaledTime", unscaledTime);
}

void Animator::update() {
    float dt = unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    bool moved = false;
    for (Motion& m : motions) {
        float target = getBool(m.parameter) == m.when ? 1.f : 0.f;
        if (m.progress == target) continue;
        // With a duration of 0.35 s a frame of 0.07 s adds 0.2; a duration of zero or less
        // finishes in one frame. Clamping to the target lets the exact comparison above end the
        // motion.
        float step = m.duration > 0 ? dt / m.duration : 1.f;
        m.progress = target > m.progress ? std::min(target, m.progress + step)
                                         : std::max(target, m.progress - step);
        moved = true;
    }
    // Only touch the transform while something moves, so code may place the object otherwise.
    apply(!applied_ || moved);
}

void Animator::apply(bool force) {
    if (!force || !objectPtr()) return;
    // Set only once an object is there, so the first placement is retried until then.
    applied_ = true;
    for (const Motion& m : motions) {
        float t = ease(m.easing, m.progress);
        if (m.scale) object().setLocalScale(m.scaleFrom + (m.scaleTo - m.scaleFrom) * t);
        if (m.move) object().setLocalPosition(lerp(m.moveFrom, m.moveTo, t));
    }
}

}  // namespace qe
