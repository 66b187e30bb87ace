/*
 * Draws the crate screens' pictures as layered shapes or raw pixels, registers them under fixed
 * names, and runs the components that move those screens. ensureCrateLooks must run before
 * anything shows a picture by name; it skips names already registered. During an opening the
 * animator's "open" flag is the one signal: CrateReel watches it change, spins towards the
 * opener's wonIndex while it is on, and lifts the won card when it goes off. TicketBalance
 * likewise polls for changes in the opener and the home card's label. Reel and flip positions are
 * worked out afresh each frame from elapsed time.
 */
#include "scenes/home/CrateScreens.h"

#include <algorithm>
#include <cmath>

#include "accounts/GameSceneManager.h"
#include "crates/CardArt.h"
#include "crates/CrateOpenerManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Picture.h"
#include "engine/render/Textures.h"

namespace quillo::scenes::home {
namespace {

using qe::Color;
using qe::Vec2;
using qe::render::PictureBlend;
using qe::render::PictureLayer;
using qe::render::PictureLook;
using qe::render::PictureText;
using qe::render::ShapeLook;
using Kind = qe::ShapeKind;

// Layers in picture pixels from the top-left, y down.
class Sketch {
  public:
    Sketch(int w, int h) {
        look.w = w;
        look.h = h;
    }
    // `at` is the centre of the shape, not its corner. The default `top` has alpha -1, which no
    // real colour uses, so it means "no gradient"; a fully transparent top still gives one.
    PictureLayer& box(Vec2 at, float w, float h, float r, Color c, Color top = {0, 0, 0, -1}) {
        ShapeLook s;
        s.kind = r > 0 ? Kind::RoundRect : Kind::Rect;
        s.w = w;
        s.h = h;
        s.radius = r;
        s.color = c;
        if (top.a >= 0) {
            s.gradient = true;
            s.color2 = top;
        }
        return add(s, at);
    }
    PictureLayer& circle(Vec2 at, float r, Color c, float softness = 0) {
        ShapeLook s;
        s.kind = Kind::Circle;
        s.radius = r;
        s.color = c;
        s.softness = softness;
        return add(s, at);
    }
    PictureLayer& ring(Vec2 at, float r, float width, Color c) {
        ShapeLook s;
        s.kind = Kind::Ring;
        s.radius = r;
        s.thickness = width;
        s.color = c;
        return add(s, at);
    }
    // Takes points in picture pixels, y down, and flips y because shape points run y up. The layer
    // itself sits at the picture's corner, so the points carry the whole position.
    PictureLayer& polygon(const std::vector<Vec2>& pts, Color c) {
        ShapeLook s;
        s.kind = Kind::Polygon;
        s.color = c;
        for (Vec2 p : pts) s.points.push_back({p.x, -p.y});
        return add(s, {0, 0});
    }
    PictureLayer& text(const std::string& t, Vec2 at, float px, Color c, Color outline = {},
                       float outlineWidth = 0) {
        PictureLayer l;
        PictureText pt;
        pt.text = t;
        pt.px = px;
        pt.color = c;
        pt.outline = outline;
        pt.outlineWidth = outlineWidth;
        pt.shadowOffset = {0, 3};
        l.text = pt;
        l.at = at;
        look.layers.push_back(std::move(l));
        return look.layers.back();
    }
    // The returned reference is for adjusting the layer just added (blend, feather, gradient). Use
    // it before adding another, as growing the list may move its layers. Layers paint in the order
    // added, later ones on top.
    PictureLayer& add(const ShapeLook& s, Vec2 at) {
        PictureLayer l;
        l.shape = s;
        l.at = at;
        look.layers.push_back(std::move(l));
        return look.layers.back();
    }
    bool publish(const std::string& name) { return qe::render::registerPicture(name, look); }
    PictureLook look;
};

// Walks round the centre, switching between the outer and inner radius every 180 / tips degrees.
// With y down, -90 points the first tip upwards. Two tips with equal radii give a diamond: points
// at -90, 0, 90 and 180 degrees, which is how the gem and the card back's pattern are made.
std::vector<Vec2> star(Vec2 c, float outer, float inner, int tips, float turnDeg = -90) {
    std::vector<Vec2> pts;
    for (int i = 0; i < tips * 2; ++i) {
        float a = (turnDeg + float(i) * 180.f / float(tips)) * qe::kDegToRad;
        float r = i % 2 == 0 ? outer : inner;
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return pts;
}

// Filled by position in ensureCrateLooks, so a change to the order of these fields must be made in
// that table too.
struct CrateColours {
    Color woodLow, woodHigh, band, bandEdge, glow, gem;
};

// A treasure chest: a lid over a body, metal bands and a lock with a gem, glowing in its colour.
void drawCrate(const std::string& name, const CrateColours& k, int sparkles) {
    Sketch s(320, 300);
    const float cx = 160;
    s.circle({cx, 150}, 150, withAlpha(k.glow, 0.55f), 1).blend = PictureBlend::Add;
    PictureLayer& shade = s.box({cx, 262}, 230, 26, 13, Color::rgb(0, 0, 20, 120));
    shade.feather = 10;

    const Color edge = mix(k.woodLow, Color::rgb(0, 0, 0), 0.55f);
    // Body.
    s.box({cx, 196}, 252, 128, 18, edge);
    // Smaller than the dark box beneath by 12 each way, so 6 pixels of edge show all round as a
    // rim.
    s.box({cx, 196}, 240, 116, 14, k.woodLow, k.woodHigh);
    for (float y : {170.f, 206.f}) s.box({cx, y}, 232, 3, 1.5f, withAlpha(edge, 0.55f));
    // Lid, a little wider, lit from above.
    s.box({cx, 112}, 266, 84, 26, edge);
    // Set 2 pixels lower than its edge box, which leaves a rim of 8 pixels above and 4 below, so
    // the lid looks thicker at the top.
    s.box({cx, 114}, 254, 72, 22, mix(k.woodLow, k.woodHigh, 0.35f),
          mix(k.woodHigh, Color::rgb(255, 255, 255), 0.18f));
    s.box({cx, 90}, 224, 6, 3, withAlpha(Color::rgb(255, 255, 255), 0.28f));
    // The seam between lid and body.
    s.box({cx, 150}, 262, 12, 5, edge);
    // Bands over lid and body.
    for (float x : {cx - 82, cx + 82}) {
        // Spans y 74 to 270, so each band starts just inside the lid's top and runs 10 pixels past
        // the body's foot at 260.
        s.box({x, 172}, 34, 196, 8, k.bandEdge);
        s.box({x, 172}, 26, 188, 6, mix(k.band, Color::rgb(0, 0, 0), 0.15f),
              mix(k.band, Color::rgb(255, 255, 255), 0.35f));
        for (float y : {94.f, 132.f, 186.f, 236.f}) {
            s.circle({x, y}, 5, k.bandEdge);
            // The highlight sits one pixel up and left of its rivet, to agree with the light from
            // above.
            s.circle({x - 1, y - 1}, 3, mix(k.band, Color::rgb(255, 255, 255), 0.5f));
        }
    }
    // The lock with its gem.
    s.box({cx, 158}, 62, 76, 14, k.bandEdge);
    s.box({cx, 158}, 52, 66, 10, mix(k.band, Color::rgb(0, 0, 0), 0.1f),
          mix(k.band, Color::rgb(255, 255, 255), 0.4f));
    s.polygon(star({cx, 148}, 17, 17, 2, -90), mix(k.gem, Color::rgb(0, 0, 0), 0.45f));
    PictureLayer& gem = s.polygon(star({cx, 148}, 13, 13, 2, -90), k.gem);
    // polygon() only sets a flat colour, so the gradient is put on afterwards, while the reference
    // still points at the newest layer.
    gem.shape.gradient = true;
    gem.shape.color = mix(k.gem, Color::rgb(0, 0, 0), 0.25f);
    gem.shape.color2 = mix(k.gem, Color::rgb(255, 255, 255), 0.55f);
    s.circle({cx, 178}, 5, k.bandEdge);
    s.box({cx, 184}, 4, 10, 2, k.bandEdge);
    // Light escaping under the lid.
    s.box({cx, 150}, 200, 4, 2, withAlpha(k.glow, 0.9f)).feather = 6;
    const Vec2 spots[] = {{58, 56}, {270, 74}, {246, 30}, {40, 118}, {286, 132}, {94, 24}};
    // The second test keeps the index inside the six spots whatever count is asked for. Even spots
    // get the large 13 pixel star, odd ones the 9 pixel one; a crate with two sparkles uses the
    // first two spots.
    for (int i = 0; i < sparkles && i < 6; ++i) {
        float r = i % 2 ? 9.f : 13.f;
        s.polygon(star(spots[i], r, r * 0.28f, 4), withAlpha(Color::rgb(255, 250, 220), 0.95f))
            .blend = PictureBlend::Add;
    }
    s.publish(name);
}

// A golden admission ticket with notched sides and a star.
void drawTicket() {
    Sketch s(128, 88);
    // Lists the outline in one direction round: along the top, down the right side, back along the
    // bottom, up the left side. Each side adds a half circle of 13 points, 15 degrees apart,
    // bulging inwards; `dir` mirrors it and reverses its vertical direction so the outline never
    // doubles back.
    auto outline = [](float w, float h, float notch) {
        std::vector<Vec2> pts;
        const float cx = 64, cy = 44;
        auto side = [&](float x, float dir) {
            for (int i = 0; i <= 12; ++i) {
                float a = (-90 + float(i) * 15) * qe::kDegToRad;
                pts.push_back({x - dir * std::cos(a) * notch, cy + dir * std::sin(a) * notch});
            }
        };
        pts.push_back({cx - w / 2, cy - h / 2});
        pts.push_back({cx + w / 2, cy - h / 2});
        side(cx + w / 2, 1);
        pts.push_back({cx + w / 2, cy + h / 2});
        pts.push_back({cx - w / 2, cy + h / 2});
        side(cx - w / 2, -1);
        return pts;
    };
    s.polygon(outline(116, 72, 13), Color::rgb(150, 84, 0));
    PictureLayer& body = s.polygon(outline(108, 64, 10), Color::rgb(255, 176, 0));
    body.shape.gradient = true;
    body.shape.color = Color::rgb(255, 150, 0);
    body.shape.color2 = Color::rgb(255, 226, 90);
    // A dotted tear line: the six dashes run from y 20 to 68, even about the middle at 44.
    for (int i = 0; i < 6; ++i)
        s.box({88, 20 + float(i) * 9.6f}, 3, 5, 1, withAlpha(Color::rgb(150, 84, 0), 0.8f));
    s.polygon(star({50, 44}, 19, 8, 5), Color::rgb(150, 84, 0));
    s.polygon(star({50, 44}, 15, 6.5f, 5), Color::rgb(255, 251, 230));
    s.publish(kTicketPicture);
}

// The back of every card: the size of a card picture, a deep pattern and the game's emblem.
void drawCardBack() {
    // Only the centre follows the card picture's size. The shapes below are in fixed pixels, the
    // largest 400 by 560, so a change to those constants needs these sizes changed as well.
    const float W = float(crates::kCardPictureWidth), H = float(crates::kCardPictureHeight);
    Sketch s{int(W), int(H)};
    const Vec2 c{W / 2, H / 2};
    PictureLayer& shadow = s.box({c.x, c.y + 6}, 392, 552, 30, Color::rgb(0, 0, 0, 110));
    shadow.feather = 12;
    s.box(c, 400, 560, 30, Color::rgb(120, 74, 0));
    s.box(c, 390, 550, 26, Color::rgb(212, 150, 20), Color::rgb(255, 226, 120));
    s.box(c, 366, 526, 20, Color::rgb(20, 16, 60), Color::rgb(66, 44, 150));
    // Diamonds across the field.
    for (int row = 0; row < 11; ++row)
        for (int col = 0; col < 7; ++col) {
            // Odd rows shift by half a column to stagger the pattern. Their last diamond would
            // land at 192.5 from the centre, past the 170 limit, and is skipped, so rows hold
            // seven and six in turn.
            float x = c.x - 165 + float(col) * 55 + (row % 2 ? 27.5f : 0),
                  y = c.y - 240 + float(row) * 48;
            if (x < c.x - 170 || x > c.x + 170) continue;
            s.polygon(star({x, y}, 12, 12, 2), withAlpha(Color::rgb(150, 130, 255), 0.16f));
        }
    s.circle(c, 120, withAlpha(Color::rgb(255, 200, 80), 0.45f), 1).blend = PictureBlend::Add;
    s.circle(c, 92, Color::rgb(120, 74, 0));
    s.circle(c, 86, Color::rgb(255, 196, 40));
    PictureLayer& disc = s.circle(c, 76, Color::rgb(40, 24, 110));
    disc.shape.gradient = true;
    disc.shape.color2 = Color::rgb(90, 60, 190);
    s.text("?", {c.x, c.y + 4}, 120, Color::rgb(255, 214, 64), Color::rgb(120, 60, 0), 5);
    for (Vec2 corner : {Vec2{-150, -230}, Vec2{150, -230}, Vec2{-150, 230}, Vec2{150, 230}})
        s.polygon(star(c + corner, 12, 5, 4), Color::rgb(255, 214, 64));
    s.publish(kCardBackPicture);
}

// Soft white rays from the middle, fading outwards, tinted by the image that shows them. Worked
// out per pixel: smooth across each ray and along it, which stacked shapes cannot give.
void drawRays() {
    constexpr int kSize = 512, kRays = 14;
    const float half = kSize / 2.f;
    std::vector<uint32_t> argb(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Measures from the pixel's middle, so the picture is even about its centre and no
            // pixel has a distance of exactly zero.
            float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            float r = std::sqrt(dx * dx + dy * dy) / half;
            // Pixels outside the circle keep their initial zero, fully transparent. Leaving here
            // also keeps 1 - r above zero for the fractional power below, which has no real result
            // for a negative base.
            if (r >= 1) continue;
            float across = std::cos(std::atan2(dy, dx) * kRays);  // 1 on a ray's middle
            // Cuts the cosine off below 0.35, which leaves clear gaps between the rays, and
            // stretches the rest to 0..1. The next line smooths both ends so that no hard edge
            // shows.
            float ray = std::clamp((across - 0.35f) / 0.65f, 0.f, 1.f);
            ray = ray * ray * (3 - 2 * ray);
            float along = std::pow(1 - r, 1.6f);
            float core = std::pow(std::max(0.f, 1 - r / 0.45f), 2.f);
            // The bright core dies out at r = 0.45; beyond that only rays remain. Halfway out on a
            // ray's middle, `along` is about 0.33, so a is about 0.18 and the stored alpha 46.
            // Near the centre the sum can pass 1, hence the clamp.
            float a = std::clamp(0.55f * ray * along + 0.6f * core, 0.f, 1.f);
            // Alpha goes in the top byte over plain white, so a tint sets the colour without
            // changing the shape of the fade.
            argb[size_t(y) * kSize + size_t(x)] = uint32_t(a * 255 + 0.5f) << 24 | 0xFFFFFFu;
        }
    qe::render::registerTextureArgb(kRaysPicture, kSize, kSize, std::move(argb));
}

// The reel's marker: a line over the middle slot between two pointers.
void drawMarker() {
    Sketch s(64, 340);
    const Color gold = Color::rgb(255, 205, 50), deep = Color::rgb(150, 84, 0);
    s.box({32, 170}, 3, 300, 1.5f, withAlpha(gold, 0.45f));
    // Each pointer is a gold triangle over a larger dark one. The lower pair mirrors the upper
    // about y 170, the middle of the picture: 2 becomes 338 and 40 becomes 300.
    s.polygon({{6, 2}, {58, 2}, {32, 40}}, deep);
    s.polygon({{12, 6}, {52, 6}, {32, 34}}, gold);
    s.polygon({{6, 338}, {58, 338}, {32, 300}}, deep);
    s.polygon({{12, 334}, {52, 334}, {32, 306}}, gold);
    s.publish(kMarkerPicture);
}

}  // namespace

// Checks each picture by name on its own, so calling this again draws only what is missing.
void ensureCrateLooks() {
    using qe::render::hasTexture;
    const CrateColours colours[3] = {
        // The crate with every card: royal purple and gold.
        {Color::rgb(74, 26, 140), Color::rgb(150, 70, 230), Color::rgb(255, 196, 40),
         Color::rgb(110, 60, 0), Color::rgb(200, 120, 255), Color::rgb(255, 70, 120)},
        {Color::rgb(20, 70, 150), Color::rgb(60, 140, 230), Color::rgb(220, 230, 245),
         Color::rgb(70, 80, 100), Color::rgb(90, 170, 255), Color::rgb(90, 230, 255)},
        {Color::rgb(110, 52, 18), Color::rgb(186, 104, 46), Color::rgb(230, 150, 80),
         Color::rgb(90, 40, 10), Color::rgb(255, 150, 70), Color::rgb(90, 255, 150)},
    };
    // Colours and picture names share an index, so both tables must keep the same order.
    for (int i = 0; i < 3; ++i)
        if (!hasTexture(kCratePictures[i]))
            drawCrate(kCratePictures[i], colours[i], i == 0 ? 6 : 2);
    if (!hasTexture(kTicketPicture)) drawTicket();
    if (!hasTexture(kCardBackPicture)) drawCardBack();
    if (!hasTexture(kRaysPicture)) drawRays();
    if (!hasTexture(kMarkerPicture)) drawMarker();
}

// ---- the way in and out

void CrateScreen::describe(qe::Fields& f) {
    f.field("home", home);
    f.field("choose", choose);
    f.field("noInternet", noInternet);
    f.field("noTicket", noTicket);
    // Buttons reach these by the exact text: the back button asks for "Close", the notices for
    // "CloseNotice" and the hub entry for "Open".
    f.op("Open", [this] { Open(); });
    f.op("Close", [this] { Close(); });
    f.op("CloseNotice", [this] { CloseNotice(); });
}

void CrateScreen::Open() {
    if (home) home->setActive(false);
    if (choose) choose->setActive(true);
}

// Closes the notices as well, because they are separate popups and would otherwise stay up over
// the home panel.
void CrateScreen::Close() {
    if (choose) choose->setActive(false);
    CloseNotice();
    if (home) home->setActive(true);
}

void TicketBalance::describe(qe::Fields& f) {
    f.field("loaded", loaded);
    f.field("shown", shown);
}

void TicketBalance::start() {
    if (!loaded && qe::SceneManager::hasActive())
        if (auto* gsm = qe::SceneManager::active().findComponent<accounts::GameSceneManager>())
            loaded = gsm->TicketCount;
    // Takes the opener's present result as already seen, so that only a later change counts as a
    // payment.
    if (opener) resultSeen_ = opener->ticketResult;
}

// Polls two sources and lets the latest change win. If the label reads 12 and an opening pays down
// to 9, the pill shows 9 until the label's text next changes, then follows the label again. If
// both change in one frame the payment wins, as it is tested second.
void TicketBalance::update() {
    std::string text = loaded ? loaded->text : std::string();
    if (text != loadedSeen_) {
        loadedSeen_ = text;
        paid_ = false;  // a fresh load knows better than a payment seen before it
    }
    if (opener && opener->ticketResult != resultSeen_) {
        resultSeen_ = opener->ticketResult;
        paid_ = true;
    }
    if (paid_) text = std::to_string(resultSeen_);
    // Only a non-empty run of digits counts as a balance; an empty label, a placeholder or a minus
    // sign hides the pill. The label then keeps its last text unseen.
    bool known = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (pill) pill->setActive(known);
    if (shown && known) shown->text = text;
}

void CrateScreen::CloseNotice() {
    if (noInternet) noInternet->setActive(false);
    if (noTicket) noTicket->setActive(false);
}

// ---- the reel

void CrateReel::describe(qe::Fields& f) {
    f.field("opener", opener);
    f.field("anim", anim);
    f.field("strip", strip);
    f.field("spotlight", spotlight);
    f.field("spotlightCard", spotlightCard);
    f.field("pitch", pitch);
    f.field("spinSeconds", spinSeconds);
    f.field("startSlot", startSlot);
    f.field("offset", offset);
}

void CrateReel::onEnable() {
    // The reel opens on its first slots, whatever the last opening left.
    phase_ = Phase::Still;
    // Cleared so that an "open" flag already on at the first update still counts as just switched
    // on and starts the spin.
    wasOpen_ = false;
    offset = float(startSlot) * pitch;
    underMarker_ = startSlot;
    if (spotlight) spotlight->setActive(false);
    place();
}

// Acts on changes of the flag, not on its value: turning on starts the spin, turning off starts
// the reveal. The phase then moves `offset`, and place() turns that into positions. `pitch` must
// not be zero, since slots are found by dividing by it.
void CrateReel::update() {
    const bool open = anim && anim->getBool("open");
    const int won = opener ? opener->wonIndex : 0;
    if (open && !wasOpen_) {
        phase_ = Phase::Spin;
        t_ = 0;
        from_ = float(startSlot) * pitch;
        // Each spin stops at another spot of the won card, never near its edges.
        ++spins_;
        // Scrambles the spin count into a byte and maps it to within 0.3 of a slot either way. The
        // first spin gives byte 158, so about 0.07 of a slot, or 12 pixels at a pitch of 170. The
        // limit is 51 pixels, so rounding still finds the won slot. The count survives onEnable,
        // so later openings stop elsewhere.
        float jitter = (float((spins_ * 2654435761u) >> 24 & 255) / 255.f - 0.5f) * 0.6f;
        to_ = float(won) * pitch + jitter * pitch;
        if (spotlight) spotlight->setActive(false);
    } else if (!open && wasOpen_) {
        phase_ = Phase::Reveal;
        t_ = 0;
        // Starts from wherever the reel is now, so there is no jump even if the flag goes off
        // before the spin has finished.
        revealFrom_ = offset;
        if (spotlight) spotlight->setActive(true);
        // The index comes from the opener and slots may be empty, so both are checked before the
        // card's texture is copied. Without a texture the spotlight's card is switched off.
        if (spotlightCard && opener && won >= 0 && size_t(won) < opener->images.size() &&
            opener->images[size_t(won)])
            if (auto* img = opener->images[size_t(won)]->getComponent<qe::Image>()) {
                spotlightCard->texture = img->texture;
                spotlightCard->setEnabled(!img->texture.empty());
            }
    }
    // Stored only after both tests, so each change of the flag is acted on once.
    wasOpen_ = open;

    t_ += qe::Time::deltaTime();
    if (phase_ == Phase::Spin) {
        float u = std::min(1.f, t_ / spinSeconds);
        // Quartic slow-down: the distance left shrinks with the fourth power of the time left.
        // Halfway through the time, k is 0.5 and 93.75% is done; from 340 to 5270 that is about
        // 4962, slot 29 of 31, leaving the last two slots for the slow half.
        float k = 1 - u;
        offset = from_ + (to_ - from_) * (1 - k * k * k * k);
    } else if (phase_ == Phase::Reveal) {
        // Settles on the middle of the won card while the rest of the reel dims.
        offset = revealFrom_ + (float(won) * pitch - revealFrom_) *
                                   qe::ease(qe::Ease::OutCubic, std::min(1.f, t_ / 0.35f));
    }
    // The slot nearest the marker. A frame plays at most one click however many slots went by: a
    // 29 slot spin in 1.7 seconds starts at about 193 pixels a frame at 60 frames a second, more
    // than one slot. The glide in the reveal stays silent.
    int under = int(std::lround(offset / pitch));
    if (phase_ == Phase::Spin && under != underMarker_) qe::Audio::playOneShot("click", 0.35f);
    underMarker_ = under;
    place();

    if (phase_ == Phase::Reveal && spotlight) {
        float grow = qe::ease(qe::Ease::OutBack, std::min(1.f, t_ / 0.45f));
        // Grows to 1.3 with a slight overshoot, then breathes between 1.28 and 1.32 about once a
        // second.
        float s = 1 + 0.3f * grow + 0.02f * std::sin(t_ * 6);
        spotlight->setLocalScale({s, s});
    }
}

// Moves the whole strip left by `offset`, then styles each slot by its distance from the marker at
// x = 0. A slot's index gives its position, so `images` must be in strip order.
void CrateReel::place() {
    if (strip) strip->setLocalPosition({-offset, 0, 0});
    if (!opener) return;
    const auto& slots = opener->images;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        float x = float(i) * pitch - offset, d = std::fabs(x);
        // Fades out towards the screen's edges; grows a little under the marker.
        float alpha = std::clamp(1 - (d - 220) / 150, 0.f, 1.f);
        // 1.08 right under the marker, 1.04 half a pitch away, and plain size from one pitch on.
        float grow = 1 + 0.08f * std::max(0.f, 1 - d / pitch);
        slots[i]->setLocalScale({grow, grow});
        if (auto* img = slots[i]->getComponent<qe::Image>()) img->color.a = alpha;
    }
}

// ---- the won card

void CardFlip::describe(qe::Fields& f) {
    f.field("back", back);
    f.field("face", face);
    f.field("t", t);
}

// Poses at once, so the first frame shown is the small back and not the state the last showing
// ended in.
void CardFlip::onEnable() {
    t = 0;
    pose();
}

void CardFlip::update() {
    t += qe::Time::deltaTime();
    pose();
}

// Derives everything from `t`: the back grows until 0.3 s, narrows to nothing by 0.46 s, the face
// widens until 0.74 s, and then the card floats. Back and face swap when the width is zero, which
// hides the change.
void CardFlip::pose() {
    constexpr float kGrow = 0.3f, kTurnAway = 0.16f, kTurnIn = 0.28f;
    float grow = qe::ease(qe::Ease::OutBack, std::min(1.f, t / kGrow));
    float size = 0.55f + 0.45f * grow;
    float away = std::clamp((t - kGrow) / kTurnAway, 0.f, 1.f);
    float in = std::clamp((t - kGrow - kTurnAway) / kTurnIn, 0.f, 1.f);
    bool faceUp = t >= kGrow + kTurnAway;
    if (back) {
        back->setActive(!faceUp);
        // Only the width follows the turn; the height keeps the grown size, so the card seems to
        // turn about its upright axis.
        back->setLocalScale({size * (1 - qe::ease(qe::Ease::InOutSine, away)), size});
    }
    if (face) {
        face->setActive(faceUp);
        face->setLocalScale({qe::ease(qe::Ease::OutBack, in), 1});
    }
    // Once turned, it floats.
    float rest = std::max(0.f, t - kGrow - kTurnAway - kTurnIn);
    // The sine starts from zero when the face has settled, so the float begins without a jump: 8
    // units up and down, about 2.9 seconds a cycle. It sets the object's local position every
    // frame, to zero until then.
    object().setLocalPosition({0, 8 * std::sin(rest * 2.2f), 0});
}

}  // namespace quillo::scenes::home
