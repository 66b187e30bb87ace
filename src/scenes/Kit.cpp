/*
 * Builds the pieces that scenes share: popups, the push banner, the loading pill, the camera,
 * particle systems and the side edges of the field. The interface helpers sit on basic calls such
 * as panel, label, icon and button and add theme colours and sizes, so a change here reaches all
 * their callers. Buttons name their action by a string that goes with the target component.
 * Several helpers return what they made, so the caller can go on to adjust it.
 */
#include "scenes/Kit.h"

#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Shape.h"
#include "frontend/PushBanner.h"

namespace quillo::scenes::kit {

qe::Panel& tile(Parent p, const std::string& name, qe::UiRect rect, float corner) {
    return panel(p, name, rect, {.color = kTile, .corner = corner});
}

qe::Image& divider(Parent p, const std::string& name, qe::UiRect rect) {
    return icon(p, name, rect, {.color = kDivider, .corner = 1});
}

qe::Label& caption(Parent p, const std::string& name, qe::UiRect rect, const std::string& word,
                   qe::TextAlign align) {
    return label(p, name, rect,
                 {.word = word,
                  .size = theme::kSizeTiny + 4,
                  .color = theme::kTextSoft,
                  .bold = true,
                  .align = align});
}

// op is plain text, so the compiler does not catch a name that the target does not offer.
qe::Button& themedButton(Parent p, const std::string& name, qe::UiRect rect,
                         const theme::ButtonTheme& style, const std::string& word,
                         qe::Component& target, const std::string& op) {
    return button(p, name, rect, target, op, {.word = word, .style = style});
}

// The card is a child of the backdrop, so switching the backdrop off takes the card with it; order
// is set on the backdrop only.
Popup popup(qe::Scene& s, const std::string& name, qe::Vec2 cardSize, int order) {
    auto& backdrop = panel(s, name, fill(), {.order = order});
    theme::styleOverlay(backdrop);
    auto& card = panel(backdrop, "card", centre(0, 0, cardSize.x, cardSize.y));
    theme::styleDialog(card);
    return {backdrop.object(), card.object()};
}

void pushBanner(qe::Scene& s, int order) {
    // The host sits on an object of its own, outside the card, so hiding the card leaves this
    // component active.
    auto& host = s.create("PushBanner").addComponent<frontend::PushBanner>();
    // Opaque, so the screen under it does not show through its words.
    auto& card = panel(s, "banner", top(0, 20, 680, 150),
                       {.color = qe::Color::rgb(34, 30, 86),
                        .corner = 26,
                        .top = qe::Color::rgb(56, 46, 130),
                        .border = theme::kPanelBorder,
                        .borderWidth = 2,
                        .order = order});
    // The whole banner is what a tap opens; the cross on it only closes it.
    constexpr theme::ButtonTheme kTap{qe::Color::rgb(255, 255, 255, 0),
                                      qe::Color::rgb(255, 255, 255, 24),
                                      qe::Color::rgb(255, 255, 255, 0),
                                      theme::kText,
                                      theme::kSizeBody,
                                      26,
                                      0};
    button(card, "open", fill(), host, "Open", {.style = kTap});
    icon(card, "stripe", left(14, 0, 8, 110), {.color = theme::kAccent, .corner = 4});
    host.title =
        label(card, "title", topLeft(36, 14, 560, 44),
              {.size = 30, .color = theme::kGold, .bold = true, .align = qe::TextAlign::Left});
    host.body = label(card, "body", topLeft(36, 60, 560, 78),
                      {.size = theme::kSizeTiny + 4,
                       .color = theme::kText,
                       .align = qe::TextAlign::Left,
                       .valign = qe::TextVAlign::Top});
    button(card, "close", topRight(10, 10, 64, 64), host, "Close",
           {.caption = "\u2715", .style = theme::kRound, .size = 30});
    // Comes last, once the card has its texts and buttons; the host reaches the card through
    // banner.
    host.banner = hidden(card.object());
}

qe::Camera& skyCamera(qe::Scene& s) {
    qe::Object& cam = s.create("Main Camera");
    cam.setPosition({0, 0, -10});
    auto& c = cam.addComponent<qe::Camera>();
    c.orthographicSize = 6.5f;
    qe::styleNightSky(c);
    return c;
}

qe::Object& loadingOverlay(qe::Scene& s, const std::string& name, float y, int order) {
    // Opaque: what it is shown over never reads through its text.
    auto& pill = panel(s, name, centre(0, y, 340, 96),
                       {.color = qe::Color::rgb(6, 8, 26), .corner = 48, .order = order});
    // Anchored at the pill's left, turning about its own centre.
    auto& ring = icon(pill, "spinner", qe::UiRect::at({0, 0.5f}, {0.5f, 0.5f}, {52, 0}, {56, 56}),
                      {.color = theme::kAccent, .radial = true, .fill = 0.7f, .ring = 8});
    // The ring is filled to 0.7 only; the gap is what makes its turning visible.
    ring.object().addComponent<Spinner>();
    // Starts at 100, clear of the ring, which spans 24 to 80 from the pill's left edge.
    label(pill, "label", left(100, 0, 220, 60),
          {.word = "Loading",
           .size = 32,
           .color = theme::kText,
           .bold = true,
           .align = qe::TextAlign::Left});
    return pill.object();
}

// The bars' centres lie 1.8 barW apart, which leaves a gap of 0.8 barW: at a width of 20 they sit
// at -18 and 18 with 16 between them.
void pauseSign(Parent p, float barW, float barH, float y, qe::Color color) {
    icon(p, "barLeft", top(-barW * 0.9f, y, barW, barH), {.color = color, .corner = barW / 4});
    icon(p, "barRight", top(barW * 0.9f, y, barW, barH), {.color = color, .corner = barW / 4});
}

void Spinner::update() {
    // Unscaled time keeps the ring turning while the game's time scale is 0.
    object().rotate(degreesPerSecond * qe::Time::unscaledDeltaTime());
}

// Copies field by field, so a field added to ParticleLook takes effect only once it is assigned
// here too.
qe::ParticleSystem& particles(qe::Object& o, const ParticleLook& look) {
    auto& p = o.addComponent<qe::ParticleSystem>();
    p.kind = look.kind;
    p.color = look.color;
    p.color2 = look.color2;
    p.count = look.count;
    p.lifetime = look.lifetime;
    p.speed = look.speed;
    p.size = look.size;
    p.spread = look.spread;
    p.direction = look.direction;
    p.sortingLayer = look.sortingLayer;
    p.additive = look.additive;
    return p;
}

void fieldEdges(qe::Object& o, float halfWidth, float halfHeight, float shadeWidth,
                const EdgeLook& look) {
    auto shape = [&](qe::ShapeKind kind, qe::Color c, int layerUp) -> qe::ShapeRenderer& {
        auto& r = o.addComponent<qe::ShapeRenderer>();
        r.kind = kind;
        r.color = c;
        r.sortingLayer = look.sortingLayer;
        r.z = float(layerUp);
        return r;
    };
    auto strip = [&](float from, float to, qe::Color c, int layerUp) {
        auto& r = shape(qe::ShapeKind::Rect, c, layerUp);
        // to may be less than from: on the left side, a half width of 3 and a shade of 2 run from
        // -3 to -5, giving a width of 2 and a centre of -4.
        r.size = {std::fabs(to - from), 2 * halfHeight};
        r.offset = {(from + to) / 2, 0};
    };
    auto line = [&](float x, float width, qe::Color c, int layerUp) {
        auto& r = shape(qe::ShapeKind::Line, c, layerUp);
        r.points = {{x, -halfHeight}, {x, halfHeight}};
        r.thickness = width;
    };
    for (float side : {-1.f, 1.f}) {
        float edge = side * halfWidth;
        strip(edge, edge + side * shadeWidth, look.shade, 0);
        // The glow: strips centred on the line, each wider and as faint as the last, so it
        // fades off evenly to both sides (nested, they leave no seams between them).
        qe::Color c = look.glow;
        // The alpha is shared out because the strips overlap: with 4 steps, all four stack up next
        // to the line, while the outermost quarter of the reach gets a single share.
        c.a /= float(look.glowSteps);
        for (int i = 1; i <= look.glowSteps; ++i) {
            float reach = look.glowWidth * float(i) / float(look.glowSteps);
            strip(edge - reach, edge + reach, c, 1);
        }
        line(edge, look.lineWidth, look.line, 2);
        line(edge, look.coreWidth, look.core, 3);
    }
}

}  // namespace quillo::scenes::kit
