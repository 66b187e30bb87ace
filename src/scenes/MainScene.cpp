// The round scene: camera rig with the out-of-bounds trigger, the ball's manager, the director,
// sounds, the ball's light and flames, the live score and combo texts, the pause button and
// panel, and the lose panel with its loading indicator.
#include "engine/audio/AudioSource.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Shape.h"
#include "engine/ui/Widget.h"
#include "platform/games/GamesScreens.h"
#include "round/BallManager.h"
#include "round/Homebutton.h"
#include "round/Layers.h"
#include "round/Motion.h"
#include "round/cameraMove.h"
#include "round/destructor.h"
#include "round/gameManager.h"
#include "round/gpsEndMenu.h"
#include "scenes/Kit.h"
#include "scenes/Launcher.h"
#include "scenes/RoundUi.h"
#include "scenes/Scenes.h"
#include "scenes/SoundButton.h"

namespace quillo::scenes {
namespace {

using namespace quillo::round;

// The playfield is the column |x| < kFieldHalfWidth; the view (orthographic size 6.5 on a 9:16
// screen) is 7.3 units wide, so its edges and a band beyond them show on each side. A taller
// phone would show less than the playfield's width: there the view grows taller instead, so a
// ball whose edge reaches the out zone is always lost on screen. Below the view the ball can
// never get (the camera catches up with any fall), but the trigger covers it too.
constexpr float kViewSize = 6.5f;
constexpr float kFieldHalfWidth = 3.0f;
constexpr float kViewMinHalfWidth = 3.4f;

qe::AudioSource& sound(qe::Scene& s, const std::string& name, const std::string& clip) {
    auto& a = s.create(name).addComponent<qe::AudioSource>();
    a.clip = clip;
    return a;
}

// A line of bold text hanging `y` below the top (or the middle) of the screen.
qe::Label& headline(qe::Scene& s, const std::string& name, qe::Vec2 anchor, float y, float size,
                    qe::Color color, const std::string& word = {}) {
    return kit::label(s, name, qe::UiRect::at(anchor, {0.5f, 1}, {0, -y}, {680, size * 1.4f}),
                      {.word = word, .size = size, .color = color, .bold = true});
}

void cameraRig(qe::Scene& s) {
    qe::Object& cam = s.create("Main Camera");
    // Low enough that the first hoop shows while the ball waits, high in the free band.
    cam.setPosition({0, -0.8f, -10});
    auto& camera = cam.addComponent<qe::Camera>();
    camera.orthographicSize = kViewSize;
    camera.minHalfWidth = kViewMinHalfWidth;
    camera.background = qe::Color::rgb(14, 18, 38);
    camera.gradient = true;
    camera.background2 = qe::Color::rgb(38, 30, 78);
    auto& mover = cam.addComponent<cameraMove>();
    mover.came = qe::Ref<qe::Camera>(&camera);
    mover.direction = 1.5f;
    mover.smoothTime = 0.3f;

    qe::Object& bounds = s.create("bounds", &cam);
    bounds.setLocalPosition({0, 0, 10});
    bounds.setLayer(kBoundsLayer);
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

    // The playfield's edges travel with the view; the shade beyond them reaches past the sides
    // of the widest game view (3:4) and the glow past the top and bottom of the tallest.
    qe::Object& edges = s.create("outZone", &cam);
    edges.setLocalPosition({0, 0, 10});
    kit::fieldEdges(edges, kFieldHalfWidth, 2 * kViewSize, 3, kit::kFieldEdge);
}

qe::Object& flame(qe::Scene& s, const std::string& name, const kit::ParticleLook& look) {
    qe::Object& o = s.create(name);
    o.addComponent<follow>();
    kit::particles(o, look);
    return o;
}

qe::Object& explosionBallTemplate() {
    return qe::Templates::get("explosionBall", [](qe::Object& o) {
        kit::particles(o, kit::kBallBurst);
        kit::particles(o, kit::kBallSmoke);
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

    gm.flame1 = flame(s, "flame1", kit::kFlameGold);
    gm.flame2 = flame(s, "flame2", kit::kFlameBlue);

    auto& score = headline(s, "scoreText", {0.5f, 1}, 50, 110, qe::Color::rgb(255, 255, 255));
    score.text = std::to_string(gameManager::score);
    gm.scr = score;
    gm.cmb = headline(s, "comboText", {0.5f, 1}, 200, 64, qe::Color::rgb(255, 167, 38));
    // Between the start area's guards (about 500 reference pixels apart), on two lines if the
    // language needs them, in the open air between the first segment's ramps and its hoop.
    auto& hint =
        kit::label(s, "tapHint", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 1}, {0, -160}, {460, 150}),
                   {.word = "TAPTOPLAY",
                    .size = 52,
                    .color = qe::Color::rgb(255, 255, 255),
                    .bold = true,
                    .valign = qe::TextVAlign::Top});
    s.create("TapHint").addComponent<TapHint>().hint = hint.object();

    buildPause(s);
    // Sound on and off, across from the pause button.
    soundButton(s, kit::topRight(24, 24, 96, 96), kOrderPauseButton);
    buildLoading(s, gm);
    LoseCard lose = buildLosePanel(s, gm);
    qe::Object& offer = buildRewardOffer(s, gm);
    auto& offers = s.create("LoseOffer").addComponent<LoseOffer>();
    offers.card = lose.card;
    offers.lowerRow = lose.lowerRow;
    offers.loseMenu = gm.loseMenu;
    offers.revivedb = gm.revivedb;
    offers.offer = offer;
    offers.interstitial = offer.getComponent<ads::Rewardedinterstitial>();
    // The offer starts as hidden as the lose panel it belongs to.
    auto& links = s.create("gpsEndMenu").addComponent<gpsEndMenu>();
    links.rewardpanell = gm.loseMenu;
    links.showRewardPanel = offer;
    s.create("Homebutton").addComponent<Homebutton>();
    s.create("PlayGames").addComponent<quillo::games::PlayGamesStatus>();
    kit::pushBanner(s, kOrderPushBanner);
}

}  // namespace quillo::scenes
