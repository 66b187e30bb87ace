#include "round/Bot.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "round/BallManager.h"
#include "round/Hoops.h"
#include "round/gameManager.h"

namespace quillo::round {
namespace {

// How the bot plays. With these it loses about as a casual player does: most rounds last
// 30-120 s, a few end early at an unlucky bounce.
constexpr double kLookAhead = 0.3;  // seconds of drift it anticipates
constexpr float kEdge = 2.35f;      // |x| it tries to keep the ball inside
constexpr double kReactMin = 0.12;  // reaction delay range, seconds
constexpr double kReactMax = 0.32;
constexpr double kSlowChance = 0.12;  // chance a reaction comes late
constexpr double kSlowExtra = 0.35;
constexpr double kMinGap = 0.18;    // no faster double taps than this
constexpr float kHoopReach = 4.0f;  // hoops within this drop are aimed at

}  // namespace

qe::Object* Bot::hoopBelow(qe::Vec3 ball) {
    auto* gm = director_ ? director_->getComponent<gameManager>() : nullptr;
    if (!gm) return nullptr;
    if (gm->iteration != hoopsAt_) {  // the stream moved: gather the live hoops again
        hoopsAt_ = gm->iteration;
        hoops_.clear();
        for (auto* seg : {&gm->first, &gm->second, &gm->third, &gm->last})
            if (*seg)
                (*seg)->walk([&](qe::Object& o) {
                    if (o.getComponent<ringManager>()) hoops_.push_back(qe::ObjRef(o));
                });
    }
    qe::Object* best = nullptr;
    float bestDrop = kHoopReach;
    for (const auto& h : hoops_) {
        qe::Object* o = h.get();
        if (!o || !o->activeInHierarchy()) continue;
        float drop = ball.y - o->position().y;
        if (drop > 0.5f && drop < bestDrop) {
            bestDrop = drop;
            best = o;
        }
    }
    return best;
}

bool Bot::wantsTap(double now) {
    auto* manager = manager_ ? manager_->getComponent<BallManager>() : nullptr;
    auto* body = ball_ ? ball_->getComponent<qe::RigidBody2D>() : nullptr;
    if (!manager || !body) return false;
    if (tapAt_ >= 0) {
        if (now < tapAt_) return false;
        tapAt_ = -1;
        return true;
    }
    if (!started_) {
        started_ = true;
        tapAt_ = now + uniform(0.4, 1.4);
        return false;
    }
    if (now - lastTap_ < kMinGap) return false;

    qe::Vec3 p = ball_->position();
    qe::Vec2 vel = body->velocity();
    bool decide = false;

    // Turn back before the edge: a casual player taps when the ball heads for the side, without
    // checking which way the next kick goes.
    float ahead = p.x + vel.x * float(kLookAhead);
    bool outward = (p.x > 0 && vel.x > 0.2f) || (p.x < 0 && vel.x < -0.2f);
    if (outward && std::fabs(ahead) > kEdge) decide = true;

    // Aim at a hoop below, once per hoop: tap when the next kick heads toward it and the ball
    // drifts away.
    if (!decide)
        if (qe::Object* h = hoopBelow(p)) {
            float dx = h->position().x - p.x;
            bool kickToward = (manager->vpower.x > 0) == (dx > 0);
            bool driftingAway = (dx > 0 && vel.x < 0) || (dx < 0 && vel.x > 0);
            if (aimed_.get() != h && std::fabs(dx) > 0.6f && kickToward && driftingAway &&
                vel.y < 0) {
                aimed_ = qe::ObjRef(h);
                decide = true;
            }
        }

    // Resting on a ledge: give it a kick.
    if (vel.length() < 0.3f) {
        if (stillSince_ < 0) stillSince_ = now;
        if (now - stillSince_ > 0.5) decide = true;
    } else {
        stillSince_ = -1;
    }

    if (!decide) return false;
    // Right after a tap the player is watching closely and follows up faster.
    double delay = uniform(kReactMin, kReactMax) * (now - lastTap_ < 0.8 ? 0.6 : 1.0);
    if (uniform(0, 1) < kSlowChance) delay += kSlowExtra;
    tapAt_ = now + delay;
    return false;
}

void Bot::frame(qe::Engine& engine) {
    engine.frame();
    if (afterFrame) afterFrame();
}

RoundResult Bot::playRound(qe::Engine& engine, double maxSeconds) {
    gameManager::score = 0;
    qe::SceneManager::load("main");
    frame(engine);  // the scene switches at the end of this frame
    tapAt_ = -1;
    lastTap_ = -10;
    stillSince_ = -1;
    started_ = false;
    aimed_ = {};
    hoops_.clear();
    hoopsAt_ = -1;
    auto& scene = qe::SceneManager::active();
    manager_ = qe::ObjRef(scene.find("BallManager"));
    director_ = qe::ObjRef(scene.find("obstacleManager"));
    ball_ = qe::ObjRef(scene.find("ball"));

    double start = qe::Time::timeExact();
    qe::Vec2 centre{qe::Screen::width() * 0.5f, qe::Screen::height() * 0.5f};
    RoundResult out;
    bool held = false;
    for (;;) {
        double now = qe::Time::timeExact() - start;
        if (!ball_ || !director_ || !ball_->activeSelf()) break;  // hidden: the ball was lost
        if (now > maxSeconds) {
            out.timedOut = true;
            break;
        }
        if (held) {
            qe::Input::queuePointerUp(centre);
            held = false;
        } else if (wantsTap(now)) {
            qe::Input::queuePointerDown(centre);
            held = true;
            lastTap_ = now;
        }
        frame(engine);
    }
    auto* gm = director_ ? director_->getComponent<gameManager>() : nullptr;
    out.score = gameManager::score;
    out.segments = gm ? gm->iteration : 0;
    out.seconds = qe::Time::timeExact() - start;
    return out;
}

}  // namespace quillo::round
