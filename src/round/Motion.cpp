#include "round/Motion.h"

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace quillo::round {

void follow::describe(qe::Fields& f) {
    f.field("ball", ball);
    f.field("x", x);
    f.field("y", y);
}
void follow::start() {
    ball = qe::ObjRef(qe::find("ball"));
}
void follow::update() {
    if (!ball) return;
    qe::Vec3 b = ball->position();
    object().setPosition({b.x + x, b.y + y, 0});
}

void followRotation::describe(qe::Fields& f) {
    f.field("ball", ball);
}
void followRotation::start() {
    ball = qe::ObjRef(qe::find("ball"));
}
void followRotation::update() {
    if (ball) object().setRotation(ball->rotation());
}

void rotation::describe(qe::Fields& f) {
    f.field("speed", speed);
}
void rotation::update() {
    object().rotate(speed * qe::Time::deltaTime());
}

void movement::describe(qe::Fields& f) {
    f.field("distance", distance);
    f.field("position1", position1);
    f.field("position2", position2);
    f.field("y", y);
}
void movement::start() {
    // Both ends come from where the object stands now, so it must be placed before start runs.
    position1 = position2 = object().position();
    if (y)
        position2.y += float(distance);
    else
        position2.x += float(distance);
}
void movement::update() {
    // One way takes 2 seconds: at time 1 t is 0.5, at 2 it is 1, at 3 it is back to 0.5.
    float t = qe::clamp01(qe::pingPong(qe::Time::time() * 0.5f, 1));
    object().setPosition(position1 + (position2 - position1) * t);
}

void animate::describe(qe::Fields& f) {
    f.field("position", position);
    f.field("p", p);
}
void animate::start() {
    p = object().position().xy();
}
void animate::update() {
    // Reaches 1 when the clock reads about 0.83 seconds and stays there, which holds the object at
    // its end point.
    float t = qe::clamp01(qe::Time::time() * 1.2f);
    qe::Vec2 at = p + (position - p) * t;
    object().setPosition({at.x, at.y, 0});
}

}  // namespace quillo::round
