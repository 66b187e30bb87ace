#include "bots/Bot.h"

#include <cmath>

#include "bots/CasualPolicy.h"
#include "bots/SkilledPolicy.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "round/BallManager.h"
#include "round/Hoops.h"
#include "round/gameManager.h"

namespace quillo::bots {

using namespace quillo::round;
namespace {

// How the simple policy plays. With these it loses about as a casual player does: most rounds
// last 30-120 s, a few end early at an unlucky bounce.
constexpr double kLookAhead = 0.3;  // seconds of drift it anticipates
constexpr float kEdge = 2.35f;      // |x| it tries to keep the ball inside
constexpr double kReactMin = 0.12;  // reaction delay range, seconds
constexpr double kReactMax = 0.32;
constexpr double kSlowChance = 0.12;  // chance a reaction comes late
constexpr double kSlowExtra = 0.35;
constexpr double kMinGap = 0.18;    // no faster double taps than this
constexpr float kHoopReach = 4.0f;  // hoops within this drop are aimed at

// Segment n (the opening's first is 1) fills y from -10n to 10 - 10n; 0 is the start area.
int segmentAt(float y) {
    return y >= 0 ? 0 : int(std::floor(-y / 10)) + 1;
}

// The tier gates of the stream: tier 1 joins at segment 5, tier 2 at 10, tier 3 at 14.
int tierOpenAt(int segment) {
    return segment >= 14 ? 3 : segment >= 10 ? 2 : segment >= 5 ? 1 : 0;
}

std::string templateName(const std::string& copy) {
    const std::string clone = "(Clone)";
    if (copy.size() > clone.size() && copy.ends_with(clone))
        return copy.substr(0, copy.size() - clone.size());
    return copy;
}

// The template of live segment n, or "" when it is not live.
std::string segmentName(const gameManager& gm, int n) {
    if (n <= 0) return "start";
    float anchor = 5.f - 10.f * float(n);
    for (const auto* seg : {&gm.first, &gm.second, &gm.third, &gm.last})
        if (qe::Object* o = seg->get(); o && std::fabs(o->position().y - anchor) < 0.5f)
            return templateName(o->name);
    return "";
}

}  // namespace

void SimplePolicy::beginRound(qe::Scene& scene) {
    tapAt_ = -1;
    lastTap_ = -10;
    stillSince_ = -1;
    started_ = false;
    aimed_ = {};
    hoops_.clear();
    hoopsAt_ = -1;
    manager_ = qe::ObjRef(scene.find("BallManager"));
    director_ = qe::ObjRef(scene.find("obstacleManager"));
    ball_ = qe::ObjRef(scene.find("ball"));
}

qe::Object* SimplePolicy::hoopBelow(qe::Vec3 ball) {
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

bool SimplePolicy::wantsTap(double now) {
    auto* manager = manager_ ? manager_->getComponent<BallManager>() : nullptr;
    auto* body = ball_ ? ball_->getComponent<qe::RigidBody2D>() : nullptr;
    if (!manager || !body) return false;
    if (tapAt_ >= 0) {
        if (now < tapAt_) return false;
        tapAt_ = -1;
        lastTap_ = now;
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

std::unique_ptr<BotPolicy> makePolicy(const std::string& name, uint64_t seed) {
    if (name == "simple") return std::make_unique<SimplePolicy>(seed);
    if (name == "skilled") return std::make_unique<SkilledPolicy>(seed);
    if (name == "casual") return std::make_unique<CasualPolicy>(seed);
    return nullptr;
}

void Bot::frame(qe::Engine& engine) {
    engine.frame();
    if (afterFrame && !afterFrame()) stopped_ = true;
}

RoundResult Bot::playRound(qe::Engine& engine, double maxSeconds) {
    gameManager::score = 0;
    qe::SceneManager::load("main");
    frame(engine);  // the scene switches at the end of this frame
    auto& scene = qe::SceneManager::active();
    qe::ObjRef director(scene.find("obstacleManager"));
    qe::ObjRef ball(scene.find("ball"));
    policy_->beginRound(scene);

    double start = qe::Time::timeExact();
    qe::Vec2 centre{qe::Screen::width() * 0.5f, qe::Screen::height() * 0.5f};
    RoundResult out;
    bool held = false;
    int deepest = 0, pointsBefore = gameManager::score;
    double enteredAt = 0;
    int combo = gameManager::combo;
    auto* gm = director ? director->getComponent<gameManager>() : nullptr;
    for (;;) {
        double now = qe::Time::timeExact() - start;
        if (!ball || !gm || !ball->activeSelf() || stopped_) break;  // hidden: the ball was lost
        // Bookkeeping for the report: which segments the ball entered and what it scored there.
        int at = segmentAt(ball->position().y);
        for (; deepest < at; ++deepest) {
            if (!out.visits.empty()) {
                out.visits.back().points = gameManager::score - pointsBefore;
                out.visits.back().seconds = now - enteredAt;
            }
            pointsBefore = gameManager::score;
            enteredAt = now;
            out.visits.push_back({segmentName(*gm, deepest + 1)});
        }
        if (!out.visits.empty()) {
            if (gameManager::combo > combo) out.visits.back().clean++;
            if (gameManager::combo == 1 && combo > 1) out.visits.back().breaks++;
        }
        combo = gameManager::combo;
        if (now > maxSeconds) {
            out.timedOut = true;
            break;
        }
        if (held) {
            qe::Input::queuePointerUp(centre);
            held = false;
        } else if (policy_->wantsTap(now)) {
            qe::Input::queuePointerDown(centre);
            held = true;
            out.taps++;
        }
        frame(engine);
    }
    out.seconds = qe::Time::timeExact() - start;
    if (!out.visits.empty()) {
        out.visits.back().points = gameManager::score - pointsBefore;
        out.visits.back().seconds = out.seconds - enteredAt;
    }
    out.score = gameManager::score;
    out.segments = gm ? gm->iteration : 0;
    out.tier = tierOpenAt(deepest);
    if (!out.timedOut) {
        // Segments are entered one after another, so visit n - 1 is segment n, even when the
        // ball climbed back above the live ones.
        qe::Vec3 p = ball ? ball->position() : qe::Vec3{};
        int lost = ball ? segmentAt(p.y) : deepest;
        if (lost <= 0)
            out.lostIn = "start";
        else if (size_t(lost) <= out.visits.size())
            out.lostIn = out.visits[size_t(lost - 1)].name;
        out.lostAt = {p.x, p.y - (5.f - 10.f * float(lost))};
    }
    return out;
}

}  // namespace quillo::bots
