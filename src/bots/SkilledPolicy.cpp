#include "bots/SkilledPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "round/BallManager.h"
#include "round/Hoops.h"
#include "round/Segments.h"

namespace quillo::bots {

using namespace quillo::round;
namespace {

using qe::Vec2;

// How the skilled player plays: a strong human's eye and hand.
constexpr double kFrame = 1.0 / 60;             // the game's frame
constexpr double kStep = qe::Time::kFixedStep;  // the physics step it predicts in
constexpr int kHorizon = 80;                    // steps looked ahead (1.6 s)
constexpr int kReplanFrames = 6;                // a fresh look ten times a second
constexpr int kLatencyFrames = 9;               // what the eye takes in is 0.15 s old
constexpr float kPositionNoise = 0.04f;         // misjudged place of the ball (about 4 px)
constexpr float kVelocityNoise = 0.15f;         // misjudged speed, units per second
constexpr float kErrorMemory = 0.4f;            // seconds a misjudgement lasts
constexpr double kTimingSigma = 0.03;           // spread of a tap around its planned moment, s
constexpr int kMinTapGap = 6;                   // frames between two taps (a quick double tap)
constexpr double kFirstTapAfter = 0.5;          // a look at the first segment before starting
constexpr float kDriftTolerance = 0.12f;  // the ball strays this far from the plan: look again
constexpr float kStill = 0.3f;            // slower than this the ball is at rest
constexpr double kRestLimit = 0.4;        // a ball at rest this long gets a kick
constexpr float kPatience = 3;  // seconds without getting further down before it presses on
// First taps tried, in frames from now: every frame while close, coarser further off.
constexpr std::array<int, 15> kFirstTaps{0, 1, 2, 3, 4, 5, 7, 9, 12, 15, 19, 24, 30, 37, 45};
// Follow-up taps tried after the first one, in frames.
constexpr std::array<int, 5> kSecondTaps{6, 11, 17, 25, 36};
// Further ahead than this (steps from now) contacts are looked at every other step only.
constexpr int kFineSteps = 25;

// The playfield: a ball whose edge reaches |x| = 3 is lost.
constexpr float kFieldEdge = 3.0f;

// What it is worth. A clean pass scores the raised combo and a rim touch throws the combo away,
// so both weigh more the longer the streak.
constexpr float kLoss = 3000;
constexpr float kPass = 100, kPassPerCombo = 20;
constexpr float kRim = 40, kRimPerCombo = 20;
constexpr float kTouchedPass = 2;
constexpr float kTap = 1;
constexpr float kStaticContact = 1, kMovingContact = 12;
constexpr float kDescent = 3;  // per unit the ball gets further down
constexpr float kStick = 8;    // for keeping to the plan in mind

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
Vec2 rot(Vec2 v, float c, float s) {
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}
Vec2 unrot(Vec2 v, float c, float s) {
    return {c * v.x + s * v.y, -s * v.x + c * v.y};
}

// The shared back-and-forth of every mover: rises 0→1 over two seconds and falls back.
float swingPhase(double t) {
    return qe::clamp01(qe::pingPong(float(t) * 0.5f, 1));
}
// Both times on the same half of the swing (no turn between them).
bool sameLeg(double a, double b) {
    return std::floor(float(a) * 0.5f) == std::floor(float(b) * 0.5f);
}

// Closest point on segment ab to q.
Vec2 closestOnSegment(Vec2 q, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float len2 = dot(ab, ab);
    float t = len2 > 0 ? std::clamp(dot(q - a, ab) / len2, 0.f, 1.f) : 0.f;
    return a + ab * t;
}

// A solid part of an obstacle, in its object's frame.
struct Prim {
    enum Kind : uint8_t { Circle, Segment, Poly } kind = Circle;
    float bounce = 0;
    Vec2 c;  // circle centre
    float r = 0;
    Vec2 a, b;  // segment ends
    std::array<Vec2, 8> pts{};
    int n = 0;
    float orient = 1;  // +1 counter-clockwise
    Vec2 lo, hi;       // bounding box

    void bound() {
        auto grow = [&](Vec2 q, float pad) {
            lo = {std::min(lo.x, q.x - pad), std::min(lo.y, q.y - pad)};
            hi = {std::max(hi.x, q.x + pad), std::max(hi.y, q.y + pad)};
        };
        lo = {1e9f, 1e9f};
        hi = {-1e9f, -1e9f};
        if (kind == Circle) grow(c, r);
        if (kind == Segment) {
            grow(a, 0);
            grow(b, 0);
        }
        for (int i = 0; i < n; ++i) grow(pts[size_t(i)], 0);
    }
    bool near(Vec2 q, float r) const {
        r += 1e-3f;
        return q.x > lo.x - r && q.x < hi.x + r && q.y > lo.y - r && q.y < hi.y + r;
    }

    // Distance from q to the surface (negative inside) and the outward normal there.
    float distance(Vec2 q, Vec2& normal) const {
        switch (kind) {
            case Circle: {
                Vec2 d = q - c;
                float len = d.length();
                normal = len > 1e-6f ? d / len : Vec2{0, 1};
                return len - r;
            }
            case Segment: {
                Vec2 d = q - closestOnSegment(q, a, b);
                float len = d.length();
                normal = len > 1e-6f ? d / len : Vec2{0, 1};
                return len;
            }
            case Poly: {
                bool inside = true;
                float nearest = std::numeric_limits<float>::max();  // outside: to the edges
                float depth = std::numeric_limits<float>::max();    // inside: to the planes
                Vec2 outN{0, 1}, inN{0, 1};
                for (int i = 0; i < n; ++i) {
                    Vec2 p0 = pts[size_t(i)], p1 = pts[size_t((i + 1) % n)];
                    Vec2 e = p1 - p0;
                    float el = e.length();
                    if (el < 1e-6f) continue;
                    Vec2 out = Vec2{e.y, -e.x} * (orient / el);
                    float plane = dot(q - p0, out);
                    if (plane > 0) inside = false;
                    if (-plane < depth) {
                        depth = -plane;
                        inN = out;
                    }
                    Vec2 d = q - closestOnSegment(q, p0, p1);
                    float len = d.length();
                    if (len < nearest) {
                        nearest = len;
                        outN = len > 1e-6f ? d / len : out;
                    }
                }
                normal = inside ? inN : outN;
                return inside ? -depth : nearest;
            }
        }
        return std::numeric_limits<float>::max();
    }
};

// A watched object: where it is, how it moves, and its solid parts.
struct Tracked {
    qe::ObjRef obj;
    Vec2 pos;
    float rotDeg = 0;
    Vec2 swing;      // full travel of a back-and-forth mover; 0 when it stands still
    float spin = 0;  // degrees per second
    double seenAt = -1;

    void observe(double t) {
        qe::Object* o = obj.get();
        if (!o) return;
        Vec2 p = o->position().xy();
        float r = o->rotation();
        if (seenAt >= 0 && t > seenAt) {
            Vec2 dp = p - pos;
            float dphase = swingPhase(t) - swingPhase(seenAt);
            if (sameLeg(seenAt, t) && std::fabs(dphase) > 1e-5f) {
                Vec2 s = dp / dphase;
                // A jump (a copy placed, a mover's first frame) is not a swing.
                if (s.length() < 6) swing = s;
            }
            float dr = std::remainder(r - rotDeg, 360.f);
            spin = dr / float(t - seenAt);
        }
        pos = p;
        rotDeg = r;
        seenAt = t;
    }
    Vec2 posAt(double t) const { return pos + swing * (swingPhase(t) - swingPhase(seenAt)); }
    float rotAt(double t) const { return rotDeg + spin * float(t - seenAt); }
    bool moving() const { return swing.x != 0 || swing.y != 0 || spin != 0; }
};

struct Body : Tracked {
    std::vector<Prim> prims;
    float reach = 0;  // every part lies within this distance of the object's origin
};

struct Hoop : Tracked {
    qe::ObjRef glow;  // goes dark the moment the hoop is scored
    bool wasLit = true;
};

// The ball's state in a prediction, with what happened to it so far.
struct Sim {
    Vec2 p, v;
    bool frozen = false;  // waiting for the round's first kick
    bool lost = false;
    int kicks = 0;
    int combo = 1;
    float value = 0;
    float trust = 1;  // falls after contacts with moving parts
    float rimAt = -100;
    uint32_t passed = 0, touched = 0, lidOpen = 0;
};

// Per replan: a live obstacle's pose at each step of the horizon.
struct Pose {
    Vec2 pos;
    float c = 1, s = 0;
};

}  // namespace

struct SkilledPolicy::Mind {
    std::mt19937_64 rng;
    qe::Scene* scene = nullptr;
    qe::ObjRef ball;
    // The ball's feel.
    float gravity = -9.81f, damping = 0, mass = 1, radius = 0.3f, bounce = 0.5f;

    std::vector<Body> bodies;
    std::vector<Hoop> hoops;
    size_t sceneSignature = 0;

    struct Seen {
        int frame;
        long step;  // the physics step the ball's pose is from
        Vec2 p, v;
    };
    struct Taken {
        int frame;
        long step;  // the first physics step that moves with the kick
    };
    std::vector<Seen> seen;
    std::vector<Taken> taken;  // this round's taps
    int combo = 1;
    double rimAt = -100;
    int frameNo = 0;
    int lastPlan = -1000;
    int lastTap = -1000;
    int tapFrame = -1;        // a committed tap
    double stillSince = -1;   // since when the ball has not moved
    Vec2 posError, velError;  // how far off the eye is at the moment
    int judgedAt = -1000;
    float deepestY = 0;
    double deepestAt = 0;  // when the ball last got a unit further down
    int intended = -1;     // the frame of the first tap the latest plan had in mind; -1: none
    // The plan being followed: predicted positions by physics step.
    long planStep0 = 0;
    std::vector<Vec2> planPath;

    // Replan scratch.
    double now = 0;
    long step0 = 0;
    int steps = kHorizon;
    int fineUntil = kFineSteps;
    std::vector<Sim> base, first;
    std::vector<double> stepTime;
    struct Near {
        const Body* body;
        float ylo, yhi;  // the ball's centre must be between these to touch it
        bool moving;
        size_t poses;  // its first pose in `poses`
    };
    std::vector<Near> near;
    std::vector<Pose> poses;
    std::vector<const Hoop*> nearHoops;
    std::vector<std::vector<Vec2>> hoopPos;  // [hoop][step]

    explicit Mind(uint64_t seed) : rng(seed) {}

    void begin(qe::Scene& s) {
        scene = &s;
        ball = qe::ObjRef(s.find("ball"));
        bodies.clear();
        hoops.clear();
        sceneSignature = 0;
        seen.clear();
        taken.clear();
        rimAt = -100;
        frameNo = 0;
        lastPlan = -1000;
        lastTap = -1000;
        tapFrame = -1;
        intended = -1;
        planPath.clear();
        deepestY = 1e9f;
        stillSince = -1;
        judgedAt = -1000;
        deepestAt = qe::Time::timeExact();
        gravity = qe::physics::World::of(s).gravity().y;
        if (qe::Object* b = ball.get()) {
            if (auto* rb = b->getComponent<qe::RigidBody2D>()) {
                mass = rb->mass > 0 ? rb->mass : 1;
                gravity *= rb->gravityScale;
                damping = rb->drag;
            }
            if (auto* c = b->getComponent<qe::CircleCollider2D>()) {
                radius = c->radius;
                bounce = c->bounciness;
            }
        }
    }

    // --- Watching the scene -----------------------------------------------------------------

    size_t signature() const {
        size_t h = scene->roots().size();
        for (const auto& r : scene->roots()) h = h * 1000003u ^ reinterpret_cast<size_t>(r.get());
        return h;
    }

    void addPrims(Body& b, qe::Object& o) {
        Vec2 ls = o.lossyScale();
        auto local = [&](Vec2 p, Vec2 offset) {
            return Vec2{(p.x + offset.x) * ls.x, (p.y + offset.y) * ls.y};
        };
        for (auto* col : o.getComponents<qe::Collider2D>()) {
            if (col->isTrigger || !col->enabled()) continue;
            float e = std::max(bounce, col->bounciness);
            if (auto* c = dynamic_cast<qe::CircleCollider2D*>(col)) {
                Prim p;
                p.kind = Prim::Circle;
                p.c = local({0, 0}, c->offset);
                p.r = c->radius * std::max(std::fabs(ls.x), std::fabs(ls.y));
                p.bounce = e;
                b.prims.push_back(p);
            } else if (auto* bx = dynamic_cast<qe::BoxCollider2D*>(col)) {
                float hx = bx->size.x / 2, hy = bx->size.y / 2;
                addPoly(b,
                        {local({-hx, -hy}, bx->offset), local({hx, -hy}, bx->offset),
                         local({hx, hy}, bx->offset), local({-hx, hy}, bx->offset)},
                        e);
            } else if (auto* pc = dynamic_cast<qe::PolygonCollider2D*>(col)) {
                std::vector<Vec2> pts;
                for (Vec2 q : pc->points) pts.push_back(local(q, pc->offset));
                addPoly(b, pts, e);
            } else if (auto* ch = dynamic_cast<qe::ChainCollider2D*>(col)) {
                std::vector<Vec2> pts;
                for (Vec2 q : ch->points) pts.push_back(local(q, ch->offset));
                if (ch->loop && pts.size() >= 3) pts.push_back(pts.front());
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    Prim p;
                    p.kind = Prim::Segment;
                    p.a = pts[i];
                    p.b = pts[i + 1];
                    p.bounce = e;
                    b.prims.push_back(p);
                }
            }
        }
    }

    static void addPoly(Body& b, const std::vector<Vec2>& pts, float e) {
        if (pts.size() < 3 || pts.size() > 8) return;
        Prim p;
        p.kind = Prim::Poly;
        p.n = int(pts.size());
        float area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            p.pts[i] = pts[i];
            area += cross(pts[i], pts[(i + 1) % pts.size()]);
        }
        p.orient = area >= 0 ? 1.f : -1.f;
        p.bounce = e;
        b.prims.push_back(p);
    }

    void gather(qe::Object& o, std::vector<Body>& outBodies, std::vector<Hoop>& outHoops) {
        if (!o.activeSelf() && !o.getComponent<ring>()) return;
        if (o.compareTag("ball")) return;
        if (o.getComponent<ring>()) {
            Hoop h;
            h.obj = qe::ObjRef(o);
            h.glow = qe::ObjRef(o.child("aura"));
            outHoops.push_back(std::move(h));
            return;  // the hoop's parts are known by their shape
        }
        Body b;
        addPrims(b, o);
        for (Prim& p : b.prims) p.bound();
        if (!b.prims.empty()) {
            b.obj = qe::ObjRef(o);
            for (const Prim& p : b.prims) {
                float r = 0;
                switch (p.kind) {
                    case Prim::Circle:
                        r = p.c.length() + p.r;
                        break;
                    case Prim::Segment:
                        r = std::max(p.a.length(), p.b.length());
                        break;
                    case Prim::Poly:
                        for (int i = 0; i < p.n; ++i) r = std::max(r, p.pts[size_t(i)].length());
                        break;
                }
                b.reach = std::max(b.reach, r);
            }
            outBodies.push_back(std::move(b));
        }
        for (const auto& c : o.children()) gather(*c, outBodies, outHoops);
    }

    void regather() {
        std::vector<Body> nb;
        std::vector<Hoop> nh;
        for (const auto& r : scene->roots()) gather(*r, nb, nh);
        // Keep what was learnt about objects still there.
        for (Body& b : nb)
            for (const Body& old : bodies)
                if (old.obj == b.obj.get()) {
                    static_cast<Tracked&>(b) = static_cast<const Tracked&>(old);
                    break;
                }
        for (Hoop& h : nh)
            for (const Hoop& old : hoops)
                if (old.obj == h.obj.get()) {
                    h = old;
                    break;
                }
        bodies = std::move(nb);
        hoops = std::move(nh);
    }

    void watch(double t, Vec2 ballPos) {
        size_t sig = signature();
        if (sig != sceneSignature) {
            sceneSignature = sig;
            regather();
        }
        for (Body& b : bodies) b.observe(t);
        for (Hoop& h : hoops) {
            h.observe(t);
            qe::Object* o = h.obj.get();
            if (!o || !o->activeInHierarchy()) continue;
            // A rim touch shows; so does a scored hoop going dark.
            for (float sx : {-1.f, 1.f}) {
                Vec2 rim = h.pos + Vec2{sx * HoopShape::kRimX, 0};
                if ((ballPos - rim).length() < HoopShape::kTouchRadius + radius) {
                    rimAt = t;
                    combo = 1;
                }
            }
            bool lit = h.glow && h.glow->activeSelf();
            if (h.wasLit && !lit) combo = t - rimAt < 1.0 ? 1 : combo + 1;
            h.wasLit = lit;
        }
    }

    // --- Predicting -------------------------------------------------------------------------

    Vec2 kickVelocity(int n) const {
        float x = n == 0 ? 3.5f : (n % 2 == 1 ? -2.f : 2.f);
        return Vec2{x, 6} / mass;
    }

    // The physics step (relative to step0) in which a tap made `frames` frames from now first
    // moves the ball: the kick lands in the frame's update, after that frame's steps.
    int kickStep(int frames) const {
        double t = now + double(frames + 1) * kFrame;
        long k = long(std::floor(t / kStep + 1e-6)) + 1;
        return int(k - step0);
    }

    void resolve(Sim& s, Vec2 normal, float depth, float e) {
        s.p = s.p + normal * depth;
        float vn = dot(s.v, normal);
        if (vn < 0) s.v = s.v - normal * ((1 + e) * vn);
    }

    void kick(Sim& s) {
        s.v = kickVelocity(s.kicks);
        s.kicks++;
        s.frozen = false;
        s.value -= kTap;
    }

    void step(Sim& s, int j) {
        if (s.lost) return;
        const float dt = float(kStep);
        if (!s.frozen) {
            float len = s.v.length();
            if (len > BallManager::kMaxSpeed) s.v = s.v * (BallManager::kMaxSpeed / len);
            s.v.y += gravity * dt;
            s.v = s.v * (1.f / (1.f + dt * damping));
            s.p = s.p + s.v * dt;
        }
        float t = float(stepTime[size_t(j)] - now);
        if (std::fabs(s.p.x) > kFieldEdge - radius) {
            s.lost = true;
            s.value -= kLoss * (1 - 0.3f * t / float(kHorizon * kStep)) * (0.5f + 0.5f * s.trust);
            return;
        }
        if (j > fineUntil && (j & 1)) return;
        for (const Near& nb : near) {
            if (s.p.y < nb.ylo || s.p.y > nb.yhi) continue;
            const Body& b = *nb.body;
            const Pose& pose = poses[nb.poses + size_t(nb.moving ? j : 0)];
            Vec2 d = s.p - pose.pos;
            float lim = b.reach + radius;
            if (std::fabs(d.y) > lim || std::fabs(d.x) > lim) continue;
            Vec2 q = unrot(d, pose.c, pose.s);
            for (const Prim& pr : b.prims) {
                if (!pr.near(q, radius)) continue;
                Vec2 n;
                float dist = pr.distance(q, n);
                if (dist >= radius) continue;
                resolve(s, rot(n, pose.c, pose.s), radius - dist, pr.bounce);
                if (nb.moving) {
                    s.value -= kMovingContact * s.trust;
                    s.trust *= 0.6f;
                } else {
                    s.value -= kStaticContact * s.trust;
                }
                q = unrot(s.p - pose.pos, pose.c, pose.s);
            }
        }
        for (size_t i = 0; i < nearHoops.size(); ++i) hoopStep(s, i, j, t);
    }

    void hoopStep(Sim& s, size_t i, int j, float t) {
        uint32_t bit = 1u << (i & 31);
        if (s.passed & bit) return;
        Vec2 hp = hoopPos[i][size_t(j)];
        Vec2 q = s.p - hp;
        const float r = radius;
        if (std::fabs(q.x) > 1.2f + r || q.y > 0.8f + r || q.y < -1.8f - r) return;
        constexpr float rx = HoopShape::kRimX;
        for (float sx : {-1.f, 1.f}) {
            Vec2 d = q - Vec2{sx * rx, 0};
            float len = d.length();
            if (len < HoopShape::kTouchRadius + r && !(s.touched & bit)) {
                s.touched |= bit;
                s.value -= (kRim + kRimPerCombo * float(s.combo)) * s.trust;
                s.combo = 1;
                s.rimAt = t;
            }
            if (len < HoopShape::kRimRadius + r && len > 1e-6f)
                resolve(s, d / len, HoopShape::kRimRadius + r - len, bounce);
        }
        if (std::fabs(q.x) < 0.75f + r && std::fabs(q.y - 0.6f) < 0.125f + r) s.lidOpen |= bit;
        for (float sx : {-1.f, 1.f}) {
            Vec2 a{sx * rx, -0.1f}, b{sx * 0.56f, HoopShape::kLidY};
            Vec2 d = q - closestOnSegment(q, a, b);
            float len = d.length();
            if (len < r && len > 1e-6f) resolve(s, d / len, r - len, bounce);
        }
        if (!(s.lidOpen & bit)) {
            float top = HoopShape::kLidY + 0.04f, bottom = HoopShape::kLidY - 0.04f;
            if (std::fabs(q.x) < 0.58f && q.y < top + r && q.y > bottom - r) {
                if (q.y >= HoopShape::kLidY)
                    resolve(s, {0, 1}, top + r - q.y, bounce);
                else
                    resolve(s, {0, -1}, q.y - (bottom - r), bounce);
            }
        }
        q = s.p - hp;
        if (std::fabs(q.x) < 0.55f + r && std::fabs(q.y - HoopShape::kScoreY) < 0.06f + r) {
            s.passed |= bit;
            if (t - s.rimAt < 1.0f) {
                s.value += kTouchedPass * s.trust;
                s.combo = 1;
            } else {
                s.combo++;
                s.value += (kPass + kPassPerCombo * float(s.combo)) * s.trust * (1 - 0.15f * t);
            }
        }
    }

    // What the end of a prediction promises beyond it.
    float outlook(const Sim& s, float startY) const {
        if (s.lost) return s.value;
        float v = s.value;
        if (s.frozen) v -= 50;  // waiting for the first kick gets nowhere
        float x = s.p.x, ax = std::fabs(x);
        float edge = std::max(0.f, ax - 1.5f);
        float risk = 60 * edge * edge;
        if (x * s.v.x > 0) risk += 6 * std::fabs(s.v.x) * std::max(0.f, ax - 0.8f);
        // Line up with the next hoop below.
        const int last = steps;
        float bestDy = 9;
        float align = 0;
        for (size_t i = 0; i < nearHoops.size(); ++i) {
            if (s.passed & (1u << (i & 31))) continue;
            Vec2 hp = hoopPos[i][size_t(last)];
            float dy = s.p.y - hp.y;
            if (dy > 0.3f && dy < bestDy) {
                bestDy = dy;
                align = 25.f / (1 + dy / 3) * std::min(std::fabs(x - hp.x), 2.5f);
            }
        }
        // Getting nowhere wears on a player: the longer the ball has not got further down, the
        // more going down is worth.
        float eager = kDescent * (1 + float(now - deepestAt) / kPatience);
        v += (eager * (startY - s.p.y) - risk - align) * s.trust;
        return v;
    }

    void prepare(Vec2 ballPos) {
        stepTime.resize(size_t(steps + 1));
        for (int j = 0; j <= steps; ++j) stepTime[size_t(j)] = double(step0 + j) * kStep;
        float lo = ballPos.y - 14, hi = ballPos.y + 3.5f;
        near.clear();
        poses.clear();
        for (const Body& b : bodies) {
            qe::Object* o = b.obj.get();
            if (!o || !o->activeInHierarchy()) continue;
            float span = b.reach + std::fabs(b.swing.y) + radius;
            if (b.pos.y - span > hi || b.pos.y + span < lo) continue;
            // Where the ball can touch it at all, and its pose at every step (one if it stays).
            Near nb{&b, b.pos.y - span, b.pos.y + span, b.moving(), poses.size()};
            if (nb.moving) {
                for (int j = 0; j <= steps; ++j) {
                    double t = stepTime[size_t(j)];
                    float a = b.rotAt(t) * qe::kDegToRad;
                    poses.push_back({b.posAt(t), std::cos(a), std::sin(a)});
                }
            } else {
                float a = b.rotDeg * qe::kDegToRad;
                poses.push_back({b.pos, std::cos(a), std::sin(a)});
            }
            near.push_back(nb);
        }
        nearHoops.clear();
        hoopPos.clear();
        for (const Hoop& h : hoops) {
            qe::Object* o = h.obj.get();
            if (!o || !o->activeInHierarchy() || !h.wasLit) continue;
            if (h.pos.y - 2 > hi || h.pos.y + 2 < lo) continue;
            if (nearHoops.size() >= 32) break;
            nearHoops.push_back(&h);
            std::vector<Vec2> ps(size_t(steps + 1));
            for (int j = 0; j <= steps; ++j) ps[size_t(j)] = h.posAt(stepTime[size_t(j)]);
            hoopPos.push_back(std::move(ps));
        }
    }

    // The eye's errors drift rather than jump: each look keeps most of the last one's.
    void misjudge(int frame) {
        float keep = std::exp(-float(std::max(0, frame - judgedAt)) * float(kFrame) / kErrorMemory);
        float fresh = std::sqrt(std::max(0.f, 1 - keep * keep));
        judgedAt = frame;
        std::normal_distribution<float> n(0, 1);
        posError = posError * keep + Vec2{n(rng), n(rng)} * (fresh * kPositionNoise);
        velError = velError * keep + Vec2{n(rng), n(rng)} * (fresh * kVelocityNoise);
    }

    // The ball as seen a moment ago (what the eye has taken in), and the taps made since.
    const Seen& lookBack() const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->frame <= frameNo - kLatencyFrames) return *it;
        return seen.front();
    }

    // Tries the tap sequences and returns the best first tap in frames from now (-1: none),
    // leaving its path in planPath.
    int plan() {
        const Seen& obs = lookBack();
        step0 = obs.step;
        steps = int(long(std::floor(now / kStep + 1e-6)) - step0) + kHorizon;
        fineUntil = steps - kHorizon + kFineSteps;
        misjudge(obs.frame);
        Sim start;
        start.p = obs.p + posError;
        start.v = obs.v;
        start.kicks = 0;
        std::vector<int> known;  // taps the look-back does not show yet, as steps
        for (const Taken& t : taken) {
            if (t.frame < obs.frame)
                start.kicks++;
            else
                known.push_back(int(t.step - step0));
        }
        start.frozen = start.kicks == 0;
        if (!start.frozen) start.v = start.v + velError;
        start.combo = combo;
        start.rimAt = float(rimAt - now);
        prepare(start.p);
        // A ball inside a net came in from above: its lid is open.
        for (size_t i = 0; i < nearHoops.size(); ++i) {
            Vec2 q = start.p - hoopPos[i][0];
            if (std::fabs(q.x) < 0.75f && q.y < 0.6f && q.y > HoopShape::kLidY)
                start.lidOpen |= 1u << (i & 31);
        }

        base.assign(size_t(steps + 1), {});
        first.assign(size_t(steps + 1), {});
        base[0] = start;
        for (int j = 1; j <= steps; ++j) {
            base[size_t(j)] = base[size_t(j - 1)];
            for (int k : known)
                if (k == j) kick(base[size_t(j)]);
            step(base[size_t(j)], j);
        }
        float startY = start.p.y;
        float bestValue = outlook(base[size_t(steps)], startY);
        // A player keeps to the plan in mind unless a clearly better one shows.
        if (intended < 0) bestValue += kStick;
        int best = -1;
        int bestSecond = -1;
        // A ball at rest goes nowhere until it is kicked: kick it now, the best way there is.
        bool resting = stillSince >= 0 && now - stillSince > kRestLimit;
        if (resting) bestValue = -std::numeric_limits<float>::max();
        for (int f1 : kFirstTaps) {
            if (resting && f1 > 0) break;
            int j1 = kickStep(f1);
            if (j1 < 1 || j1 > steps) continue;
            if (frameNo + f1 - lastTap < kMinTapGap) continue;
            Sim s = base[size_t(j1 - 1)];
            kick(s);
            first[size_t(j1 - 1)] = s;
            for (int j = j1; j <= steps; ++j) {
                step(s, j);
                first[size_t(j)] = s;
            }
            float value = outlook(s, startY);
            int second = -1;
            for (int d : kSecondTaps) {
                int j2 = kickStep(f1 + d);
                if (j2 <= j1 || j2 > steps) continue;
                Sim s2 = first[size_t(j2 - 1)];
                kick(s2);
                for (int j = j2; j <= steps; ++j) step(s2, j);
                float v2 = outlook(s2, startY);
                if (v2 > value) {
                    value = v2;
                    second = f1 + d;
                }
            }
            if (intended >= 0 && std::abs(frameNo + f1 - intended) <= 2) value += kStick;
            if (value > bestValue) {
                bestValue = value;
                best = f1;
                bestSecond = second;
            }
        }
        // Keep the chosen path to notice when the ball leaves it.
        planStep0 = step0;
        planPath.assign(size_t(steps + 1), {});
        Sim s = start;
        int j1 = best >= 0 ? kickStep(best) : steps + 1;
        int j2 = bestSecond >= 0 ? kickStep(bestSecond) : steps + 1;
        planPath[0] = s.p;
        for (int j = 1; j <= steps; ++j) {
            for (int k : known)
                if (k == j) kick(s);
            if (j == j1 || j == j2) kick(s);
            step(s, j);
            planPath[size_t(j)] = s.p;
        }
        intended = best >= 0 ? frameNo + best : -1;
        return best;
    }

    // The ball, as seen now with the eye's delay, has left the path the plan expected.
    bool offPlan() const {
        if (planPath.empty()) return true;
        const Seen& obs = lookBack();
        long k = obs.step - planStep0;
        if (k < 0 || k >= long(planPath.size())) return true;
        return (planPath[size_t(k)] - obs.p).length() > kDriftTolerance;
    }

    bool tapNow() {
        tapFrame = -1;
        lastTap = frameNo;
        taken.push_back({frameNo, long(std::floor((now + kFrame) / kStep + 1e-6)) + 1});
        lastPlan = -1000;  // look again once the kick is under way
        return true;
    }

    bool decide(double roundTime) {
        qe::Object* b = ball.get();
        if (!b || !b->activeSelf()) return false;
        auto* body = b->getComponent<qe::RigidBody2D>();
        if (!body) return false;
        now = qe::Time::timeExact();
        frameNo = int(std::lround(roundTime / kFrame));
        Vec2 p = b->position().xy();
        watch(now, p);
        if (body->velocity().length() > kStill)
            stillSince = -1;
        else if (stillSince < 0)
            stillSince = now;
        if (p.y < deepestY - 1) {
            deepestY = p.y;
            deepestAt = now;
        }
        seen.push_back({frameNo, long(std::floor(now / kStep + 1e-6)), p, body->velocity()});
        if (seen.size() > 64) seen.erase(seen.begin(), seen.begin() + 32);
        if (tapFrame >= 0) {
            if (frameNo < tapFrame) return false;
            return tapNow();
        }
        if (roundTime < kFirstTapAfter) return false;
        bool due = frameNo - lastPlan >= kReplanFrames || offPlan();
        if (!due) return false;
        lastPlan = frameNo;
        int f = plan();
        if (f < 0 || f >= kReplanFrames) return false;
        // Commit: the tap lands near the planned moment, not on it.
        double jitter = std::normal_distribution<>(0, kTimingSigma / kFrame)(rng);
        int at = frameNo + f + int(std::lround(jitter));
        tapFrame = std::max({at, frameNo, lastTap + kMinTapGap});
        if (tapFrame == frameNo) return tapNow();
        return false;
    }
};

SkilledPolicy::SkilledPolicy(uint64_t seed) : mind_(std::make_unique<Mind>(seed)) {}
SkilledPolicy::~SkilledPolicy() = default;

void SkilledPolicy::beginRound(qe::Scene& scene) {
    mind_->begin(scene);
}

bool SkilledPolicy::wantsTap(double now) {
    return mind_->decide(now);
}

}  // namespace quillo::bots
