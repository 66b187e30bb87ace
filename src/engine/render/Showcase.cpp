/*
 * Fills a scene with a fixed set of demo objects: a camera, world shapes, a ball with glow and
 * flame, a burst, and UI widgets. Two helpers each create an object with one component and return
 * that component, and the caller then sets the fields that should differ from the defaults.
 * Objects with several components are put together by hand. Creation order matters where layer and
 * z are equal, because scene order then decides what lies on top.
 */
#include "engine/render/Showcase.h"

#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Shape.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widget.h"

namespace qe::render {
namespace {

// Returns the component, not the object; the object is reached through object(), as the spinner
// does for its rotation.
ShapeRenderer& shape(Scene& s, const char* name, Vec3 at, ShapeKind kind, Color c) {
    Object& o = s.create(name);
    o.setPosition(at);
    auto& r = o.addComponent<ShapeRenderer>();
    r.kind = kind;
    r.color = c;
    return r;
}

// The pivot equals the anchor, so `pos` is the offset between matching points: a widget anchored
// to a corner is placed by that same corner. Without a parent the object is created directly in
// the scene.
template <class W>
W& widget(Scene& s, const char* name, Vec2 anchor, Vec2 pos, Vec2 size, Object* parent = nullptr) {
    Object& o = s.create(name, parent);
    auto& w = o.addComponent<W>();
    w.rect.anchor = anchor;
    w.rect.pivot = anchor;
    w.rect.pos = pos;
    w.rect.size = size;
    return w;
}

}  // namespace

void buildShowcase(Scene& s) {
    Object& cam = s.create("Main Camera");
    cam.setPosition({0, -1.2f, -10});
    auto& camera = cam.addComponent<Camera>();
    camera.orthographicSize = 5;
    styleNightSky(camera);

    // World: a hoop, walls, a spinner, a ball with its light and flame.
    auto& wallL = shape(s, "wallLeft", {-2.6f, -1.5f, 0}, ShapeKind::RoundRect, theme::kWall);
    wallL.size = {0.3f, 3.2f};
    // Half the width of 0.3, so the wall's ends are full half circles.
    wallL.radius = 0.15f;
    auto& wallR = shape(s, "wallRight", {2.6f, -1.5f, 0}, ShapeKind::Rect, theme::kWall);
    wallR.size = {0.3f, 3.2f};
    wallR.gradient = true;
    wallR.color2 = theme::kMover;

    // The thickness and layer keep their defaults, which puts this line behind the net and the
    // rim.
    shape(s, "hoopBack", {0, 0.6f, 0}, ShapeKind::Line, theme::kHoopRimBack).points = {
        {-0.7f, 0.04f}, {0.7f, 0.04f}};
    auto& net = shape(s, "hoopNet", {0, 0.6f, 0}, ShapeKind::Polygon, {1, 1, 1, 0.2f});
    // A trapezoid, 1.4 wide at the rim and 1.0 wide at the bottom, 0.9 further down.
    net.points = {{-0.7f, 0}, {0.7f, 0}, {0.5f, -0.9f}, {-0.5f, -0.9f}};
    net.sortingLayer = 1;
    auto& rim = shape(s, "hoopRim", {0, 0.6f, 0}, ShapeKind::Line, theme::kHoopRim);
    rim.points = {{-0.7f, 0}, {0.7f, 0}};
    rim.thickness = 0.1f;
    rim.sortingLayer = 3;
    Object& aura = s.create("hoopGlow");
    aura.setPosition({0, 0.3f, 0});
    aura.addComponent<Glow>().color = Color::rgb(255, 241, 118, 110);

    auto& spin = shape(s, "spinner", {1.3f, -2.6f, 0}, ShapeKind::RoundRect, theme::kMover);
    spin.size = {1.6f, 0.22f};
    // Again half the height, for fully rounded ends.
    spin.radius = 0.11f;
    spin.object().setRotation(25);
    auto& ring = shape(s, "ring", {-1.4f, -2.6f, 0}, ShapeKind::Ring, theme::kGold);
    ring.radius = 0.45f;
    // The radius is the outer one, so the ring's hole has a radius of 0.33. The arc below shares
    // its centre and ends at 0.3, leaving a gap of 0.03.
    ring.thickness = 0.12f;
    auto& arc = shape(s, "arc", {-1.4f, -2.6f, 0}, ShapeKind::Arc, theme::kDanger);
    arc.radius = 0.3f;
    arc.thickness = 0.1f;
    // Counter-clockwise from straight up, through left and down, to the lower right: a sweep of
    // 210 degrees.
    arc.arcFrom = 90;
    arc.arcTo = 300;

    Object& ballObj = s.create("ball");
    ballObj.setPosition({-0.9f, 1.9f, 0});
    // A child of the ball, so that it moves along with it.
    Object& light = s.create("lightball", &ballObj);
    auto& glow = light.addComponent<Glow>();
    glow.color = Color::rgb(255, 236, 179, 110);
    glow.radius = 1.2f;
    auto& flame = ballObj.addComponent<ParticleSystem>();
    flame.kind = ParticleKind::Flame;
    flame.count = 60;
    flame.direction = 200;
    flame.spread = 40;
    flame.speed = 1.6f;
    flame.lifetime = 0.5f;
    flame.size = 0.3f;
    flame.color = Color::rgb(255, 202, 40);
    flame.color2 = Color::rgb(255, 87, 34, 0);
    flame.sortingLayer = 1;
    auto& ball = ballObj.addComponent<ShapeRenderer>();
    ball.kind = ShapeKind::Circle;
    ball.radius = 0.35f;
    // On a circle the gradient runs from the centre outwards, so the ball is light in the middle
    // and darker at the edge.
    ball.gradient = true;
    ball.color = Color::rgb(255, 196, 80);
    ball.color2 = Color::rgb(235, 110, 20);
    ball.sortingLayer = 2;

    Object& burstObj = s.create("burst");
    burstObj.setPosition({1.4f, 1.2f, 0});
    auto& burst = burstObj.addComponent<ParticleSystem>();
    burst.count = 50;
    burst.speed = 4;
    burst.color = Color::rgb(255, 224, 130);
    burst.color2 = Color::rgb(255, 87, 34, 0);

    // UI: a score header, a dialog card with every widget, and a log.
    auto& score = widget<Label>(s, "score", {0.5f, 1}, {0, -40}, {600, 130});
    score.text = "128";
    score.fontSize = theme::kSizeScore;
    score.bold = true;
    auto& combo = widget<Label>(s, "combo", {0.5f, 1}, {0, -170}, {600, 70});
    combo.rich = true;
    // The size tag is absolute: the word is drawn at 28, half the label's 56, and the weight stays
    // bold for both parts.
    combo.text = "<color=#ffb800>+ 4</color> <size=28>combo</size>";
    combo.fontSize = 56;
    combo.bold = true;

    auto& pause = widget<Button>(s, "pause", {0, 1}, {30, -30}, {96, 96});
    theme::style(pause, theme::kRound);
    pause.caption = "II";

    auto& card = widget<Panel>(s, "card", {0.5f, 0}, {0, 30}, {660, 620});
    theme::styleDialog(card);
    // Parent of the widgets that follow, which makes their anchors refer to the card.
    Object* c = &card.object();
    auto& title = widget<Label>(s, "title", {0.5f, 1}, {0, -20}, {600, 70}, c);
    // These letters all lie below U+2000, so faceFor keeps them in the main font.
    title.text = "Türkçe: ığüşöç İĞÜŞÖÇ";
    title.fontSize = 40;
    title.bold = true;
    auto& field = widget<TextInput>(s, "email", {0.5f, 1}, {0, -110}, {600, 80}, c);
    field.placeholder = "E-posta adresi";
    auto& pwd = widget<TextInput>(s, "password", {0.5f, 1}, {0, -205}, {600, 80}, c);
    pwd.password = true;
    pwd.setTextWithoutNotify("gizli şifre");
    auto& toggle = widget<Toggle>(s, "remember", {0, 1}, {30, -305}, {380, 60}, c);
    toggle.caption = "Remember me";
    toggle.setIsOnWithoutNotify(true);
    auto& progress = widget<Image>(s, "progress", {1, 1}, {-40, -295}, {80, 80}, c);
    progress.radial = true;
    progress.fillAmount = 0.7f;
    progress.ringThickness = 14;
    progress.color = theme::kAccent;
    auto& ok = widget<Button>(s, "ok", {0, 0}, {30, 30}, {290, 100}, c);
    ok.caption = "PLAY";
    // The card is 660 wide: two buttons of 290 and two margins of 30 leave 20 between them.
    auto& no = widget<Button>(s, "cancel", {1, 0}, {-30, 30}, {290, 100}, c);
    theme::style(no, theme::kSecondary);
    no.caption = "SHOP";
    auto& off = widget<Button>(s, "disabled", {0.5f, 0}, {0, 140}, {600, 84}, c);
    theme::style(off, theme::kPositive);
    off.caption = "WATCH AD";
    off.interactable = false;
    auto& anim = card.object().addComponent<Animator>();
    // The scale, the fade and the flag share the name "open", so they must be renamed together.
    anim.addScale("open", {0.8f, 0.8f}, {1, 1});
    anim.addFade("open", 0, 1);
    anim.setBool("open", true);

    // The log sits 20 above the card: the card's offset of 30, its height of 620 and the gap make
    // 670.
    auto& log = widget<ScrollText>(s, "log", {0.5f, 0}, {0, 670}, {660, 130});
    log.text =
        "12:00:01 signed in\n12:00:02 loading the player record\n12:00:03 <b>ticket</b> 12\n"
        "12:00:04 record holder loaded\n12:00:05 ready";
    // Without this the bold tags would show as written.
    log.rich = true;
}

}  // namespace qe::render
