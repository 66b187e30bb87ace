#include "bots/CasualPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "round/BallManager.h"
#include "round/Hoops.h"
#include "round/gameManager.h"

namespace quillo::bots {

using namespace quillo::round;
namespace {

using qe::Vec2;

// A person's eye and hand. From something happening to the finger landing takes about a
// quarter second: what is seen reaches the decision late, the next look comes within a tenth
// of a second, and the press itself takes a moment.
constexpr double kSeeLate = 0.11, kSeeLateSpread = 0.025;  // seconds, mean and spread
constexpr double kLookEvery = 0.1;
constexpr double kPress = 0.06;
constexpr double kTimingSigma = 0.05;  // spread of a tap around the moment meant
// Taps that each follow a look come no faster than this: about three a second at most (a
// finger drumming does six or seven, but not aimed).
constexpr double kMinGap = 0.3;
constexpr float kPositionNoise = 0.06f;  // misjudged place, units (the ball is 0.6 across)
constexpr float kVelocityNoise = 0.35f;  // misjudged speed, units per second
constexpr float kAimNoise = 0.18f;       // misjudged middle of the hoop aimed at
constexpr double kErrorMemory = 0.5;     // seconds a misjudgement lasts
// Before the first tap: a look at the field.
constexpr double kFirstTapMin = 0.6, kFirstTapMax = 1.6;
constexpr float kStill = 0.3f;      // slower than this the ball rests
constexpr double kRestLimit = 0.6;  // a resting ball gets a kick after this long

// What it imagines: the ball in free flight, as far ahead as a person thinks.
constexpr float kStep = qe::Time::kFixedStep;
constexpr int kHorizon = 100;  // 2 s: a kick's whole arc down to a hoop well below
// Taps it considers, in seconds after the press it could make now, and a second one after.
constexpr std::array<float, 8> kFirstTaps{0, 0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f};
constexpr std::array<float, 3> kSecondTaps{0, 0.3f, 0.5f};  // 0: none

// What it cares about: not losing the ball, then getting it into the hoop below.
// It keeps the ball a little inside the sides (the ball is lost at 2.7): heading out past this
// is as good as lost.
constexpr float kFieldEdge = 2.45f;
constexpr float kLoss = 1000;
constexpr float kHit = 60, kHitReach = 0.6f;  // into the hoop: closer to its middle is better
constexpr float kAlign = 12;                  // a hoop not yet reached: being above it
constexpr float kSide = 20;                   // ending near a side
constexpr float kTap = 3;                     // a tap is an effort: no tap unless it helps
// Per unit further down: with no hoop in sight on to the next, and a little while aiming. The
// longer the ball has not got further down, the more a person wants it to.
constexpr float kDescent = 2, kDescentAiming = 0.5f;
constexpr double kPatience = 4;       // seconds of getting nowhere that double the wish
constexpr float kSight = 10;          // hoops this far below the ball are on screen
constexpr float kGuardBounce = 0.5f;  // what a side guard gives back of the ball's speed

// A guard along a side of the playfield, which a person sees and trusts to throw the ball back.
struct Guard {
    float face;  // x of its inner face, signed by side
    float lo, hi;
};

struct Seen {
    double t;
    Vec2 p, v;
};

struct Kick {
    double t;  // when it was pressed
    Vec2 v;    // the velocity it gave
};

}  // namespace

struct CasualPolicy::Mind {
    std::mt19937_64 rng;
    qe::ObjRef ball, manager, director;
    float gravity = -9.81f, damping = 0, mass = 1;

    std::deque<Seen> seen;
    std::vector<Kick> kicks;  // this round's taps
    std::vector<qe::ObjRef> hoops;
    std::vector<Guard> guards;
    int hoopsAt = -1;
    float radius = 0.3f;
    double tapAt = -1;  // a committed tap
    double lastTap = -10;
    double nextLook = 0;
    double stillSince = -1;
    float deepest = 1e9f;
    double deepestAt = 0;  // when the ball last got a unit further down
    bool started = false;
    Vec2 posError, velError;
    float aimError = 0;
    double judgedAt = -10;

    explicit Mind(uint64_t seed) : rng(seed) {}

    double normal(double mean, double sigma) {
        return std::normal_distribution<>(mean, sigma)(rng);
    }

    void begin(qe::Scene& s) {
        ball = qe::ObjRef(s.find("ball"));
        manager = qe::ObjRef(s.find("BallManager"));
        director = qe::ObjRef(s.find("obstacleManager"));
        seen.clear();
        kicks.clear();
        hoops.clear();
        hoopsAt = -1;
        tapAt = -1;
        lastTap = -10;
        nextLook = 0;
        stillSince = -1;
        deepest = 1e9f;
        deepestAt = 0;
        started = false;
        judgedAt = -10;
        gravity = qe::physics::World::of(s).gravity().y;
        if (qe::Object* b = ball.get())
            if (auto* rb = b->getComponent<qe::RigidBody2D>()) {
                mass = rb->mass > 0 ? rb->mass : 1;
                gravity *= rb->gravityScale;
                damping = rb->drag;
            }
        if (qe::Object* b = ball.get())
            if (auto* c = b->getComponent<qe::CircleCollider2D>()) radius = c->radius;
    }

    // The eye's errors drift rather than jump: each look keeps most of the last one's.
    void misjudge(double now) {
        float keep = float(std::exp(-(now - judgedAt) / kErrorMemory));
        float fresh = std::sqrt(std::max(0.f, 1 - keep * keep));
        judgedAt = now;
        std::normal_distribution<float> n(0, 1);
        posError = posError * keep + Vec2{n(rng), n(rng)} * (fresh * kPositionNoise);
        velError = velError * keep + Vec2{n(rng), n(rng)} * (fresh * kVelocityNoise);
        aimError = aimError * keep + n(rng) * fresh * kAimNoise;
    }

    void fly(Vec2& p, Vec2& v, float dt) const {
        float len = v.length();
        if (len > BallManager::kMaxSpeed) v = v * (BallManager::kMaxSpeed / len);
        v.y += gravity * dt;
        v = v * (1.f / (1.f + dt * damping));
        p = p + v * dt;
    }

    // The next kick after one of `v`: the sideways part flips.
    static Vec2 following(Vec2 v, float m) { return Vec2{v.x > 0 ? -2.f : 2.f, 6} / m; }

    // The live segments' hoops and side guards, gathered again when the stream moves.
    void gather(const gameManager& gm) {
        if (gm.iteration == hoopsAt) return;
        hoopsAt = gm.iteration;
        hoops.clear();
        guards.clear();
        for (auto* seg : {&gm.first, &gm.second, &gm.third, &gm.last})
            if (*seg)
                (*seg)->walk([&](qe::Object& o) {
                    if (o.getComponent<ring>()) hoops.push_back(qe::ObjRef(o));
                    if (o.rotation() != 0) return;
                    Vec2 at = o.position().xy();
                    for (auto* box : o.getComponents<qe::BoxCollider2D>()) {
                        float x = at.x + box->offset.x;
                        if (box->isTrigger || std::fabs(x) < 2.6f || box->size.y < box->size.x)
                            continue;
                        float y = at.y + box->offset.y, half = box->size.y / 2;
                        float face = x > 0 ? x - box->size.x / 2 : x + box->size.x / 2;
                        guards.push_back({face, y - half, y + half});
                    }
                });
    }

    // The guard beside p, if its side has one there.
    const Guard* guardAt(Vec2 p) const {
        for (const Guard& g : guards)
            if ((g.face > 0) == (p.x > 0) && p.y > g.lo && p.y < g.hi) return &g;
        return nullptr;
    }

    // The hoop it aims at: the nearest one still lit below the ball.
    const qe::Object* target(Vec2 p) {
        auto* gm = director ? director->getComponent<gameManager>() : nullptr;
        if (!gm) return nullptr;
        gather(*gm);
        const qe::Object* best = nullptr;
        for (const auto& h : hoops) {
            const qe::Object* o = h.get();
            if (!o || !o->activeInHierarchy()) continue;
            const qe::Object* aura = o->child("aura");
            if (aura && !aura->activeSelf()) continue;  // scored: going dark
            float y = o->position().y;
            if (y < p.y - 0.3f && y > p.y - kSight && (!best || y > best->position().y)) best = o;
        }
        return best;
    }

    // How good a tap plan looks from (p, v) at the moment of the press: taps at `first` and
    // `second` seconds after it (negative: none).
    float judge(Vec2 p, Vec2 v, Vec2 nextKick, float first, float second, const qe::Object* hoop,
                float aimX, float eager) const {
        const Vec2 start = p;
        float value = 0;
        int taps = 0;
        Vec2 kick = nextKick;
        float hy = hoop ? hoop->position().y : 0;
        bool crossed = false;
        for (int j = 1; j <= kHorizon; ++j) {
            float t = float(j) * kStep;
            for (float at : {first, second})
                if (at >= 0 && t - kStep < at + 1e-4f && t >= at + 1e-4f) {
                    v = kick;
                    kick = following(kick, mass);
                    taps++;
                }
            float y0 = p.y;
            fly(p, v, kStep);
            const Guard* g = guardAt(p);
            if (g && std::fabs(p.x) + radius > std::fabs(g->face)) {
                if (p.x * v.x > 0) v.x = -v.x * kGuardBounce;
            } else if (std::fabs(p.x) > kFieldEdge && p.x * v.x > 0) {
                value -= kLoss * (1 - 0.5f * t / (kHorizon * kStep));
                return value - kTap * float(taps);
            }
            if (hoop && !crossed && y0 > hy && p.y <= hy) {
                crossed = true;
                float e = std::fabs(p.x - aimX);
                value += kHit * std::max(0.f, 1 - e / kHitReach) - 5 * e;
            }
        }
        if (hoop && !crossed)
            value -=
                kAlign * std::min(std::fabs(p.x - aimX), 2.5f) / (1 + std::max(0.f, p.y - hy) / 3);
        float edge = std::max(0.f, std::fabs(p.x) - 1.8f);
        if (!guardAt(p)) value -= kSide * edge * edge;
        value += eager * (start.y - p.y);
        return value - kTap * float(taps);
    }

    bool press(double now) {
        tapAt = -1;
        lastTap = now;
        auto* bm = manager ? manager->getComponent<BallManager>() : nullptr;
        kicks.push_back({now, bm ? bm->vpower / mass : Vec2{}});
        return true;
    }

    bool decide(double now) {
        qe::Object* b = ball.get();
        auto* body = b ? b->getComponent<qe::RigidBody2D>() : nullptr;
        auto* bm = manager ? manager->getComponent<BallManager>() : nullptr;
        if (!b || !body || !bm || !b->activeSelf()) return false;
        Vec2 pos = b->position().xy(), vel = body->velocity();
        seen.push_back({now, pos, vel});
        while (seen.size() > 2 && seen[1].t < now - 1) seen.pop_front();
        if (pos.y < deepest - 1) {
            deepest = pos.y;
            deepestAt = now;
        }
        if (vel.length() > kStill)
            stillSince = -1;
        else if (stillSince < 0)
            stillSince = now;

        if (tapAt >= 0) {
            if (now < tapAt) return false;
            return press(now);
        }
        if (!started) {
            started = true;
            tapAt = now + std::uniform_real_distribution<>(kFirstTapMin, kFirstTapMax)(rng);
            return false;
        }
        if (now < nextLook - 1e-6) return false;  // not yet: the frame's rounding aside
        nextLook = now + kLookEvery;
        // A ball resting on a ledge gets a kick, whichever way it goes.
        if (stillSince >= 0 && now - stillSince > kRestLimit) return commit(now);

        // What the eye took in a moment ago, misjudged a little.
        double late = std::clamp(normal(kSeeLate, kSeeLateSpread), 0.07, 0.18);
        const Seen* s = &seen.front();
        for (const Seen& e : seen)
            if (e.t <= now - late) s = &e;
        misjudge(now);
        Vec2 p = s->p + posError, v = s->v + velError;
        // Led on in free flight to the moment a press now would land, with the taps made since.
        double t = s->t, pressAt = now + kPress;
        for (; t + kStep <= pressAt; t += kStep) {
            for (const Kick& k : kicks)
                if (k.t > s->t && k.t <= t + kStep && k.t > t) v = k.v;
            fly(p, v, kStep);
        }

        const qe::Object* hoop = target(p);
        float aimX = hoop ? hoop->position().x + aimError : 0;
        Vec2 next = bm->vpower / mass;
        float eager = (hoop ? kDescentAiming : kDescent) * float(1 + (now - deepestAt) / kPatience);
        float waitValue = judge(p, v, next, -1, -1, hoop, aimX, eager);
        float best = waitValue;
        float bestFirst = -1;
        for (float f : kFirstTaps) {
            if (pressAt + f < lastTap + kMinGap) continue;
            for (float d : kSecondTaps) {
                if (d > 0 && d < kMinGap) continue;
                float value = judge(p, v, next, f, d > 0 ? f + d : -1, hoop, aimX, eager);
                if (value > best) {
                    best = value;
                    bestFirst = f;
                }
            }
        }
        if (bestFirst != 0) return false;  // better later, or not at all
        return commit(now);
    }

    // The press lands near the moment meant, not on it.
    bool commit(double now) {
        double at = now + kPress + normal(0, kTimingSigma);
        tapAt = std::max({at, now, lastTap + kMinGap});
        if (tapAt <= now) return press(now);
        return false;
    }
};

CasualPolicy::CasualPolicy(uint64_t seed) : mind_(std::make_unique<Mind>(seed)) {}
CasualPolicy::~CasualPolicy() = default;

void CasualPolicy::beginRound(qe::Scene& scene) {
    mind_->begin(scene);
}

bool CasualPolicy::wantsTap(double now) {
    return mind_->decide(now);
}

}  // namespace quillo::bots
