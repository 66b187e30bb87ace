/*
 * Composes still pictures in the scene it is handed, each starting from the kit's sky camera.
 * Balls are built in pairs of objects: a glow, and a scaled holder into which a skin template is
 * cloned. The first template loaded serves as the classic ball, so the order of the "balls"
 * templates matters.
 */
#include "app/PromoArt.h"

#include <cmath>

#include "crates/CardArt.h"
#include "engine/core/Template.h"
#include "engine/render/Effects.h"
#include "engine/ui/Widget.h"
#include "scenes/Kit.h"

namespace quillo::app {

namespace {

using namespace scenes::kit;

void title(qe::Scene& s) {
    label(s, "title", top(0, 70, 680, 120),
          {.text = "QUILLOMAR", .size = 96, .color = theme::kAccent, .bold = true});
}

}  // namespace

void buildPromoBalls(qe::Scene& s) {
    skyCamera(s);
    title(s);
    // The classic ball in the middle, the shop's other skins round it, each in its own glow.
    auto skins = qe::Templates::loadAll("balls");
    size_t n = skins.size();
    for (size_t i = 0; i < n; ++i) {
        // A skin that did not load keeps its index, leaving a gap in the ring.
        if (!skins[i]) continue;
        // Spreads the outer balls clockwise from the top. With five skins they are 90 degrees
        // apart: i = 1 lands at (0, 2.2), i = 2 at (3.3, -0.9). The test on n avoids a division by
        // zero when there is only one skin.
        float a = (90 - float(i - 1) * 360.f / float(n > 1 ? n - 1 : 1)) * 3.14159265f / 180;
        qe::Vec3 at = i == 0 ? qe::Vec3{0, -0.9f, 0}
                             : qe::Vec3{3.3f * std::cos(a), -0.9f + 3.1f * std::sin(a), 0};
        qe::Object& glow = s.create("glow" + std::to_string(i));
        glow.setPosition(at);
        auto& g = glow.addComponent<qe::Glow>();
        g.color = qe::Color::rgb(255, 236, 179, i == 0 ? 110 : 60);
        g.radius = i == 0 ? 2.8f : 1.5f;
        qe::Object& holder = s.create("ball" + std::to_string(i));
        holder.setPosition(at);
        float scale = i == 0 ? 5.f : 2.6f;
        holder.setLocalScale({scale, scale});
        auto copy = qe::cloneTree(*skins[i], &s, &holder);
        // Clears the template's own offset, so the copy sits at the holder's centre.
        copy->setLocalPosition({0, 0, 0});
    }
}

void buildPromoCrates(qe::Scene& s) {
    skyCamera(s);
    title(s);
    crates::ensureCardPictures();
    // Three cards of rising rarity, fanned out.
    const char* cards[] = {"crateTwo", "crateTwelve", "crateNine"};
    const float x[] = {-190, 0, 190}, y[] = {-40, 10, -40}, turn[] = {12, 0, -12};
    // Cards are 330 wide and 190 apart, so neighbours overlap; the middle one is created last.
    for (int i : {0, 2, 1}) {
        auto& card = icon(s, cards[i], centre(x[i], y[i], 330, 462),
                          {.texture = crates::cardPicture(cards[i])});
        card.object().setLocalRotation(turn[i]);
    }
}

void buildAppIcon(qe::Scene& s) {
    skyCamera(s);
    auto skins = qe::Templates::loadAll("balls");
    // Without the first skin the icon is just the sky, with no error.
    if (skins.empty() || !skins[0]) return;
    qe::Object& glow = s.create("glow");
    auto& g = glow.addComponent<qe::Glow>();
    g.color = qe::Color::rgb(255, 236, 179, 120);
    g.radius = 5.2f;
    qe::Object& holder = s.create("ball");
    holder.setLocalScale({12.5f, 12.5f});
    auto copy = qe::cloneTree(*skins[0], &s, &holder);
    copy->setLocalPosition({0, 0, 0});
}

}  // namespace quillo::app
