// The card pictures: twelve textures named by card id, distinct from each other, rarer cards
// glowing more, titles in the current language, and a gallery scene that draws them all.
// QUILLO_CARD_GALLERY=path.png also writes the gallery to that file for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ProcessFixture.h"
#include "crates/CardArt.h"
#include "crates/CrateManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/render/Camera.h"
#include "engine/render/Presenter.h"
#include "engine/render/Textures.h"
#include "engine/ui/Widget.h"
#include "platform/l10n/L10n.h"

using namespace quillo::crates;
namespace render = qe::render;

namespace {

const std::string kCards = QUILLO_SOURCE_DIR "/assets/cards";

float alphaAt(const render::TextureData& d, int x, int y) {
    return float((*d.argb)[size_t(y) * size_t(d.w) + size_t(x)] >> 24) / 255.f;
}

// Mean difference of two pictures' channels, 0..255.
double difference(const render::TextureData& a, const render::TextureData& b) {
    double sum = 0;
    for (size_t i = 0; i < a.argb->size(); ++i)
        for (int shift : {0, 8, 16, 24})
            sum +=
                std::abs(int(((*a.argb)[i] >> shift) & 255) - int(((*b.argb)[i] >> shift) & 255));
    return sum / double(a.argb->size() * 4);
}

// The strongest coloured light in the room around the card, along its right side (the drop
// shadow under every card is dark and does not count).
float glowBeside(const render::TextureData& d) {
    float most = 0;
    for (int y = 100; y < 500; y += 4)
        for (int x = kCardPictureWidth - 20; x < kCardPictureWidth - 4; ++x) {
            uint32_t v = (*d.argb)[size_t(y) * size_t(d.w) + size_t(x)];
            float light = float(std::max({(v >> 16) & 255u, (v >> 8) & 255u, v & 255u})) / 255.f;
            most = std::max(most, alphaAt(d, x, y) * light);
        }
    return most;
}

// Mean of one channel over a box of the picture (fractions of its size).
double meanChannel(const render::TextureData& d, float cx, float cy, float half, int shift) {
    double sum = 0;
    int n = 0;
    int x0 = int((cx - half) * float(d.w)), x1 = int((cx + half) * float(d.w));
    int y0 = int((cy - half) * float(d.h)), y1 = int((cy + half) * float(d.h));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += ((*d.argb)[size_t(y) * size_t(d.w) + size_t(x)] >> shift) & 255;
    return sum / std::max(n, 1);
}

class CardArt : public quillo_test::ProcessFixture {
  protected:
    static render::TextureData picture(const std::string& id) {
        auto d = render::textureData(id);
        EXPECT_TRUE(d) << id;
        return d ? *d : render::TextureData{};
    }
};

TEST_F(CardArt, TwelveDistinctPicturesByCardIdRarerGlowingMore) {
    ASSERT_EQ(drawCardPictures(kCards, "en"), 12);
    EXPECT_TRUE(qe::Log::take().empty());
    std::vector<render::TextureData> pics;
    for (const char* id : kCardIds) {
        pics.push_back(picture(id));
        EXPECT_EQ(cardPicture(id), id);
        ASSERT_EQ(pics.back().w, kCardPictureWidth);
        ASSERT_EQ(pics.back().h, kCardPictureHeight);
        // The picture's corner is outside the rounded card: transparent.
        EXPECT_EQ(alphaAt(pics.back(), 2, 2), 0.f) << id;
        // The card's middle is opaque.
        EXPECT_EQ(alphaAt(pics.back(), kCardPictureWidth / 2, kCardPictureHeight / 2), 1.f) << id;
    }
    EXPECT_EQ(cardPicture("crateThirteen"), "");
    EXPECT_EQ(cardPicture("Crate One"), "");

    for (size_t i = 0; i < pics.size(); ++i)
        for (size_t j = i + 1; j < pics.size(); ++j)
            EXPECT_GT(difference(pics[i], pics[j]), 6.0) << kCardIds[i] << " vs " << kCardIds[j];

    // Glow by tier: none on the commons (one to four), growing to the top cards.
    std::vector<float> glow;
    for (auto& p : pics) glow.push_back(glowBeside(p));
    for (int i = 0; i < 4; ++i) EXPECT_LT(glow[i], 0.2f) << kCardIds[i];
    for (int i = 4; i < 11; i += 2) {
        EXPECT_GT(glow[i], glow[i - 1] + 0.05f) << kCardIds[i];
        EXPECT_NEAR(glow[i], glow[i + 1], 0.05f) << kCardIds[i + 1];
    }
}

TEST_F(CardArt, TitlesFollowTheLanguage) {
    qe::Settings::set("AssetsDir", QUILLO_SOURCE_DIR "/assets");
    qe::Settings::set("Language", "en");
    qe::L10n::reset();
    ASSERT_TRUE(ensureCardPictures());
    render::TextureData en = picture("crateTwelve");
    // Drawing again in the same language changes nothing.
    ASSERT_TRUE(ensureCardPictures());
    EXPECT_EQ(picture("crateTwelve").version, en.version);

    ASSERT_TRUE(qe::L10n::setLanguage("tr"));
    render::TextureData tr = picture("crateTwelve");
    EXPECT_NE(tr.version, en.version);
    // Only the title plate differs ("Champion" / "Şampiyon").
    double plate = 0, art = 0;
    for (int y = 0; y < kCardPictureHeight; ++y)
        for (int x = 0; x < kCardPictureWidth; ++x) {
            size_t i = size_t(y) * size_t(kCardPictureWidth) + size_t(x);
            bool differs = (*en.argb)[i] != (*tr.argb)[i];
            (y > 28 + 400 && y < 28 + 468 ? plate : art) += differs;
        }
    EXPECT_GT(plate, 500);
    EXPECT_EQ(art, 0);
}

TEST_F(CardArt, BrokenCardFilesAreLoggedAndLeftOut) {
    auto dir =
        std::filesystem::temp_directory_path() / ("quillo-cards-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(kCards + "/tiers.json", dir / "tiers.json");
    std::filesystem::copy_file(kCards + "/01_crateOne.json", dir / "01_crateOne.json");
    std::ofstream(dir / "02_broken.json") << "{ not json";
    std::ofstream(dir / "03_tier.json") << R"({"id": "crateThree", "tier": "shiny"})";
    std::ofstream(dir / "04_id.json") << R"({"id": "crateZero", "tier": "common"})";
    EXPECT_EQ(drawCardPictures(dir.string(), "en"), 1);
    EXPECT_EQ(cardPicture("crateOne"), "crateOne");
    EXPECT_EQ(cardPicture("crateThree"), "");
    auto log = qe::Log::take();
    ASSERT_EQ(log.size(), 3u);
    for (auto& l : log) EXPECT_EQ(l.level, qe::LogLevel::Error);
    EXPECT_NE(log[1].text.find("unknown tier shiny"), std::string::npos);
    EXPECT_NE(log[2].text.find("not a card id: crateZero"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// Twelve cards in a 3 × 4 grid, as tiles of the collection would show them.
void buildGallery(qe::Scene& s) {
    qe::Object& cam = s.create("Main Camera");
    cam.addComponent<qe::Camera>().background = qe::Color::rgb(18, 22, 40);
    qe::Object& bg = s.create("backdrop");
    auto& panel = bg.addComponent<qe::Panel>();
    panel.rect.stretch = true;
    panel.gradient = true;
    panel.color = qe::Color::rgb(14, 16, 34);
    panel.color2 = qe::Color::rgb(44, 52, 96);
    for (size_t i = 0; i < kCardIds.size(); ++i) {
        qe::Object& o = s.create(kCardIds[i]);
        auto& img = o.addComponent<qe::Image>();
        img.texture = cardPicture(kCardIds[i]);
        img.rect.anchor = {0, 1};
        float w = 228, h = w * float(kCardPictureHeight) / float(kCardPictureWidth);
        img.rect.size = {w, h};
        img.rect.pos = {6 + w / 2 + float(i % 3) * (w + 6), -10 - h / 2 - float(i / 3) * (h + 0)};
    }
}

TEST_F(CardArt, GalleryShowsEveryCardInItsTile) {
    ASSERT_EQ(drawCardPictures(kCards, "en"), 12);
    qe::Engine engine;
    qe::SceneManager::registerScene("gallery", buildGallery);
    qe::SceneManager::load("gallery");
    engine.frame();
    render::Presenter presenter;
    render::Frame f = presenter.renderOffscreen(qe::SceneManager::active());
    ASSERT_EQ(f.w, 720);
    // Each tile shows its picture: the mean colour of the middle of the tile matches the
    // picture's.
    float w = 228, h = w * float(kCardPictureHeight) / float(kCardPictureWidth);
    for (size_t i = 0; i < kCardIds.size(); ++i) {
        float left = 6 + float(i % 3) * (w + 6), top = 10 + float(i / 3) * h;
        render::TextureData d = picture(kCardIds[i]);
        for (int shift : {0, 8, 16}) {
            double got = 0;
            int n = 0;
            for (int y = int(top + h * 0.3f); y < int(top + h * 0.7f); ++y)
                for (int x = int(left + w * 0.3f); x < int(left + w * 0.7f); ++x, ++n)
                    got += (f.at(x, y) >> shift) & 255;
            EXPECT_NEAR(got / n, meanChannel(d, 0.5f, 0.5f, 0.2f, shift), 12) << kCardIds[i];
        }
    }
    if (const char* path = std::getenv("QUILLO_CARD_GALLERY")) {
        EXPECT_EQ(presenter.screenshot(qe::SceneManager::active(), path), "");
    }
}

}  // namespace
