// The round scene: camera rig with the out-of-bounds trigger, the ball's manager, the director,
// sounds, the ball's light and flames, the live score and combo texts, the pause button and
// panel, and the lose panel with its loading indicator.
#include "platform/audio/AudioSource.h"
#include "platform/engine/Template.h"
#include "platform/games/GamesScreens.h"
#include "platform/physics/Collider2D.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/render/Shape.h"
#include "platform/ui/Widget.h"
#include "round/BallManager.h"
#include "round/Homebutton.h"
#include "round/Layers.h"
#include "round/Motion.h"
#include "round/cameraMove.h"
#include "round/destructor.h"
#include "round/gameManager.h"
#include "round/gpsEndMenu.h"
#include "scenes/Launcher.h"
#include "scenes/RoundUi.h"
#include "scenes/Scenes.h"

namespace quillo::scenes {
namespace {

using namespace quillo::round;

// The playfield is the column |x| < kFieldHalfWidth; the view (orthographic size 6.5 on a 9:16
// screen) is 7.3 units wide, so a band of the out zone shows on each side. A ball whose edge
// reaches the band is lost while still on screen. Below the view the ball can never get (the
// camera catches up with any fall), but the trigger covers it too.
constexpr float kViewSize = 6.5f;
constexpr float kFieldHalfWidth = 3.0f;

qe::AudioSource& sound(qe::Scene& s, const std::string& name, const std::string& clip) {
    auto& a = s.create(name).addComponent<qe::AudioSource>();
    a.clip = clip;
    return a;
}

qe::Label& label(qe::Object& o, const std::string& text, float size, qe::Vec2 anchor, qe::Vec2 pos,
                 qe::Color color) {
    auto& l = o.addComponent<qe::Label>();
    l.text = text;
    l.fontSize = size;
    l.bold = true;
    l.color = color;
    l.rect.anchor = anchor;
    l.rect.pivot = {0.5f, 1};
    l.rect.pos = pos;
    l.rect.size = {680, size * 1.4f};
    return l;
}

void cameraRig(qe::Scene& s) {
    qe::Object& cam = s.create("Main Camera");
    // Low enough that the first hoop shows while the ball waits, high in the free band.
    cam.setPosition({0, -0.8f, -10});
    auto& camera = cam.addComponent<qe::Camera>();
    camera.orthographicSize = kViewSize;
    camera.background = qe::Color::rgb(14, 18, 38);
    camera.gradient = true;
    camera.background2 = qe::Color::rgb(38, 30, 78);
    auto& mover = cam.addComponent<cameraMove>();
    mover.came = qe::Ref<qe::Camera>(&camera);
    mover.direction = 1.5f;
    mover.smoothTime = 0.3f;

    qe::Object& bounds = s.create("bounds", &cam);
    bounds.setLocalPosition({0, 0, 10});
    bounds.layer = kBoundsLayer;
    bounds.addComponent<destructor>();
    constexpr float depth = 4, tall = 40;
    for (float side : {-1.f, 1.f}) {
        auto& c = bounds.addComponent<qe::BoxCollider2D>();
        c.isTrigger = true;
        c.size = {depth, tall};
        c.offset = {side * (kFieldHalfWidth + depth / 2), 0};
    }
    auto& bottom = bounds.addComponent<qe::BoxCollider2D>();
    bottom.isTrigger = true;
    bottom.size = {4 * kFieldHalfWidth + 2 * depth, 2};
    bottom.offset = {0, -kViewSize - 2};

    // The out zone drawn at the screen's sides.
    qe::Object& band = s.create("outZone", &cam);
    band.setLocalPosition({0, 0, 10});
    for (float side : {-1.f, 1.f}) {
        auto& fill = band.addComponent<qe::ShapeRenderer>();
        fill.kind = qe::ShapeKind::Rect;
        fill.size = {1.5f, 2 * kViewSize + 2};
        fill.offset = {side * (kFieldHalfWidth + 0.75f), 0};
        fill.color = qe::Color::rgb(183, 28, 28, 150);
        fill.sortingLayer = 8;
        auto& edge = band.addComponent<qe::ShapeRenderer>();
        edge.kind = qe::ShapeKind::Line;
        edge.points = {{side * kFieldHalfWidth, -kViewSize - 1},
                       {side * kFieldHalfWidth, kViewSize + 1}};
        edge.thickness = 0.06f;
        edge.color = qe::Color::rgb(255, 82, 82);
        edge.sortingLayer = 8;
    }
}

qe::Object& flame(qe::Scene& s, const std::string& name, qe::Color hot, qe::Color cool, int rate,
                  float size) {
    qe::Object& o = s.create(name);
    o.addComponent<follow>();
    auto& p = o.addComponent<qe::ParticleSystem>();
    p.kind = qe::ParticleKind::Flame;
    p.color = hot;
    p.color2 = cool;
    p.count = rate;
    p.lifetime = 0.5f;
    p.speed = 1.6f;
    p.size = size;
    p.spread = 50;
    p.direction = 90;
    p.sortingLayer = 1;
    p.additive = true;
    return o;
}

qe::Object& explosionBallTemplate() {
    return qe::Templates::get("explosionBall", [](qe::Object& o) {
        auto& burst = o.addComponent<qe::ParticleSystem>();
        burst.kind = qe::ParticleKind::Burst;
        burst.count = 160;
        burst.speed = 8;
        burst.lifetime = 1.0f;
        burst.size = 0.3f;
        burst.color = qe::Color::rgb(255, 171, 64);
        burst.color2 = qe::Color::rgb(213, 0, 0, 0);
        burst.additive = true;
        burst.sortingLayer = 9;  // over the out zone, where balls are lost
        auto& smoke = o.addComponent<qe::ParticleSystem>();
        smoke.kind = qe::ParticleKind::Burst;
        smoke.count = 40;
        smoke.speed = 2;
        smoke.lifetime = 1.4f;
        smoke.size = 0.5f;
        smoke.color = qe::Color::rgb(120, 120, 140, 180);
        smoke.color2 = qe::Color::rgb(60, 60, 70, 0);
        smoke.sortingLayer = 9;
    });
}

// Guards beside the start point, so the strong first kick meets a wall rather than the out zone.
void startArea(qe::Scene& s) {
    qe::Object& area = s.create("startArea");
    area.setPosition({0, 6, 0});
    for (float side : {-1.f, 1.f}) {
        auto& c = area.addComponent<qe::BoxCollider2D>();
        c.size = {0.2f, 12};
        c.offset = {side * 2.9f, 0};
        c.bounciness = 0.3f;
        auto& look = area.addComponent<qe::ShapeRenderer>();
        look.kind = qe::ShapeKind::RoundRect;
        look.size = c.size;
        look.offset = c.offset;
        look.radius = 0.1f;
        look.color = qe::Color::rgb(120, 144, 156);
    }
}

}  // namespace

void buildMain(qe::Scene& s) {
    setupLayers();
    cameraRig(s);
    startArea(s);

    s.create("BallManager").addComponent<BallManager>();

    qe::Object& director = s.create("obstacleManager");
    auto& gm = director.addComponent<gameManager>();
    gm.obstacles = qe::Templates::loadAll("segments");
    gm.explosionBall = qe::ObjRef(explosionBallTemplate());

    sound(s, "soundManager", "hoop");
    sound(s, "soundManager2", "bounce");
    sound(s, "soundManager3", "loss");
    gm.sound = qe::Ref<qe::AudioSource>(&sound(s, "comboSound", "combo"));

    qe::Object& light = s.create("lightball");
    light.addComponent<follow>();
    auto& glow = light.addComponent<qe::Glow>();
    glow.color = qe::Color::rgb(255, 236, 179, 110);
    glow.radius = 1.6f;
    gm.light = qe::ObjRef(light);

    gm.flame1 = qe::ObjRef(flame(s, "flame1", qe::Color::rgb(255, 202, 40),
                                 qe::Color::rgb(255, 87, 34, 0), 80, 0.36f));
    gm.flame2 = qe::ObjRef(flame(s, "flame2", qe::Color::rgb(179, 229, 252),
                                 qe::Color::rgb(41, 121, 255, 0), 150, 0.46f));

    qe::Object& scoreText = s.create("scoreText");
    gm.scr = qe::Ref<qe::Label>(&label(scoreText, std::to_string(gameManager::score), 110,
                                       {0.5f, 1}, {0, -50}, qe::Color::rgb(255, 255, 255)));
    qe::Object& comboText = s.create("comboText");
    gm.cmb = qe::Ref<qe::Label>(
        &label(comboText, "", 64, {0.5f, 1}, {0, -200}, qe::Color::rgb(255, 167, 38)));

    qe::Object& hint = s.create("tapHint");
    label(hint, "TAP TO PLAY", 52, {0.5f, 0.5f}, {0, -250}, qe::Color::rgb(255, 255, 255));
    hint.addComponent<TapHint>();

    buildPause(s);
    buildLoading(s, gm);
    buildLosePanel(s, gm);
    // The rewarded-interstitial offer links its panels here when it comes.
    s.create("gpsEndMenu").addComponent<gpsEndMenu>();
    s.create("Homebutton").addComponent<Homebutton>();
    s.create("PlayGames").addComponent<quillo::games::PlayGamesStatus>();
}

}  // namespace quillo::scenes
