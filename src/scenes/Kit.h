#pragma once
// The screen kit: every screen of the game is built from these lines. The widgets and the
// anchored layout are the platform's (engine/ui/Build.h); the kit adds the game's look: tiles,
// captions, themed buttons, the dialog pop-up, the loading overlay and particle looks as data.
//
//   auto pop = kit::popup(s, "pauseMenu", {520, 500}, kOrderPausePanel);
//   kit::button(pop.card, "resume", kit::top(0, 210, 400, 104), menu, "Resume",
//               {.word = "Continue", .style = theme::kPrimary});
//   kit::hidden(pop.root);
#include <string>

#include "engine/render/Effects.h"
#include "engine/ui/Build.h"
#include "engine/ui/Theme.h"

namespace qe {
class Camera;
}

namespace quillo::scenes::kit {

namespace theme = qe::theme;

using qe::ui::bottom;
using qe::ui::bottomLeft;
using qe::ui::bottomRight;
using qe::ui::centre;
using qe::ui::fill;
using qe::ui::left;
using qe::ui::right;
using qe::ui::top;
using qe::ui::topLeft;
using qe::ui::topRight;

using qe::ui::button;
using qe::ui::group;
using qe::ui::hidden;
using qe::ui::icon;
using qe::ui::image;
using qe::ui::input;
using qe::ui::label;
using qe::ui::panel;
using qe::ui::Parent;
using qe::ui::richLabel;
using qe::ui::toggle;

using qe::ui::ButtonLook;
using qe::ui::ImageLook;
using qe::ui::InputLook;
using qe::ui::LabelLook;
using qe::ui::PanelLook;
using qe::ui::ToggleLook;

// ---- the game's look on top of the widgets

inline constexpr qe::Color kTile = qe::Color::rgb(255, 255, 255, 22);
inline constexpr qe::Color kDivider = qe::Color::rgb(255, 255, 255, 40);

// A soft rounded box that groups a few values on a dialog.
qe::Panel& tile(Parent p, const std::string& name, qe::UiRect rect, float corner = 22);
// A thin upright line between two columns of a tile.
qe::Image& divider(Parent p, const std::string& name, qe::UiRect rect);
// The small bold caption over a value.
qe::Label& caption(Parent p, const std::string& name, qe::UiRect rect, const std::string& word,
                   qe::TextAlign align = qe::TextAlign::Center);
// A button in one of the theme's styles with a localized caption.
qe::Button& themedButton(Parent p, const std::string& name, qe::UiRect rect,
                         const theme::ButtonTheme& style, const std::string& word,
                         qe::Component& target, const std::string& op);

// A dialog: a dimming backdrop over the whole screen (which takes every press) holding a themed
// card of `cardSize` in the middle. `root` is what is shown and hidden.
struct Popup {
    qe::Object& root;
    qe::Object& card;
};
Popup popup(qe::Scene& s, const std::string& name, qe::Vec2 cardSize, int order);

// The banner a push message shows as at the top of the screen, over everything of the scene but
// an ad (`order` among the scene's top-level screens).
void pushBanner(qe::Scene& s, int order);

// The busy indicator: a dark pill with a turning ring and the localized "Loading" text, its
// centre `y` reference pixels above the middle of the screen (below when negative).
qe::Object& loadingOverlay(qe::Scene& s, const std::string& name, float y, int order);

// Turns its object steadily in unscaled time, so a paused game still shows it is busy.
class Spinner : public qe::ComponentT<Spinner> {
  public:
    static constexpr const char* kTypeName = "Spinner";
    float degreesPerSecond = -300;
    void update() override;
};

// The "Main Camera" of a menu scene: the night sky behind the shop's view of the world.
qe::Camera& skyCamera(qe::Scene& s);

// Two upright bars: the pause sign, `barW` wide, `barH` tall, `y` down from the parent's top.
void pauseSign(Parent p, float barW, float barH, float y, qe::Color color);

// ---- particle looks, as data

struct ParticleLook {
    qe::ParticleKind kind = qe::ParticleKind::Burst;
    qe::Color color = qe::Color::rgb(255, 200, 80);
    qe::Color color2 = qe::Color::rgb(255, 60, 20, 0);
    int count = 40;  // burst size, or particles per second for a flame
    float lifetime = 0.8f;
    float speed = 3;
    float size = 0.15f;
    float spread = 360;
    float direction = 90;
    int sortingLayer = 5;
    bool additive = false;
};

// The combo flames round the ball: gold at the first combo step, blue at the second.
inline constexpr ParticleLook kFlameGold{.kind = qe::ParticleKind::Flame,
                                         .color = qe::Color::rgb(255, 202, 40),
                                         .color2 = qe::Color::rgb(255, 87, 34, 0),
                                         .count = 80,
                                         .lifetime = 0.5f,
                                         .speed = 1.6f,
                                         .size = 0.36f,
                                         .spread = 50,
                                         .direction = 90,
                                         .sortingLayer = 1,
                                         .additive = true};
inline constexpr ParticleLook kFlameBlue{.kind = qe::ParticleKind::Flame,
                                         .color = qe::Color::rgb(179, 229, 252),
                                         .color2 = qe::Color::rgb(41, 121, 255, 0),
                                         .count = 150,
                                         .lifetime = 0.5f,
                                         .speed = 1.6f,
                                         .size = 0.46f,
                                         .spread = 50,
                                         .direction = 90,
                                         .sortingLayer = 1,
                                         .additive = true};
// The lost ball's burst and its smoke, over the out zone where balls are lost.
inline constexpr ParticleLook kBallBurst{.color = qe::Color::rgb(255, 171, 64),
                                         .color2 = qe::Color::rgb(213, 0, 0, 0),
                                         .count = 160,
                                         .lifetime = 1.0f,
                                         .speed = 8,
                                         .size = 0.3f,
                                         .sortingLayer = 9,
                                         .additive = true};
inline constexpr ParticleLook kBallSmoke{.color = qe::Color::rgb(120, 120, 140, 180),
                                         .color2 = qe::Color::rgb(60, 60, 70, 0),
                                         .count = 40,
                                         .lifetime = 1.4f,
                                         .speed = 2,
                                         .size = 0.5f,
                                         .sortingLayer = 9};

qe::ParticleSystem& particles(qe::Object& o, const ParticleLook& look);

// ---- the playfield's edges

// The column the ball plays in stays clear; beyond its edges the sky is shaded, and each edge
// is a lit line with a glow fading off to both sides, so the place where balls are lost reads
// as part of the playfield rather than a marker over it.
struct EdgeLook {
    qe::Color shade;  // beyond the edge
    qe::Color line;   // the edge
    qe::Color core;   // the line's bright middle
    qe::Color glow;   // at the line; fades to nothing `glowWidth` away on either side
    float lineWidth = 0.07f;
    float coreWidth = 0.025f;
    float glowWidth = 0.35f;
    int glowSteps = 7;
    int sortingLayer = 8;  // over the segments, under the lost ball's burst
};
// Red like the theme's danger colour, and apart from every obstacle's colour.
inline constexpr EdgeLook kFieldEdge{.shade = qe::Color::rgb(5, 6, 22, 205),
                                     .line = qe::Color::rgb(255, 70, 90),
                                     .core = qe::Color::rgb(255, 222, 222),
                                     .glow = qe::Color::rgb(255, 60, 80, 150)};

// Draws the edges at x = ±halfWidth from `o` (the camera rig: they stay on screen), reaching
// `halfHeight` up and down and `shadeWidth` beyond each edge.
void fieldEdges(qe::Object& o, float halfWidth, float halfHeight, float shadeWidth,
                const EdgeLook& look);

}  // namespace quillo::scenes::kit
