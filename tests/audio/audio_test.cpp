// The synthesized clips, and sound through the silent output of headless runs.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ProcessFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Output.h"
#include "engine/audio/Synth.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"

using namespace qe;

namespace {

constexpr int kRate = 22050;

float peak(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

// Sign changes per second in a stretch: a rough pitch.
float crossings(const std::vector<float>& s, float t0, float t1) {
    size_t a = size_t(t0 * kRate), b = std::min(s.size(), size_t(t1 * kRate));
    int n = 0;
    for (size_t i = a + 1; i < b; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return float(n) / (t1 - t0);
}

TEST(Synth, EveryClipIsAudibleBoundedAndEndsSoftly) {
    ASSERT_EQ(audio::clipNames(),
              (std::vector<std::string>{"bounce", "hoop", "combo", "loss", "click"}));
    for (const std::string& name : audio::clipNames()) {
        auto s = audio::synthesize(name, kRate);
        ASSERT_EQ(s.size(), size_t(audio::clipSeconds(name) * kRate)) << name;
        float p = peak(s, 0, s.size());
        EXPECT_GT(p, 0.2f) << name;
        EXPECT_LE(p, 1.f) << name;
        EXPECT_LT(std::fabs(s.back()), 0.01f) << name;  // no click at the end
    }
    EXPECT_TRUE(audio::synthesize("nope", kRate).empty());
    EXPECT_EQ(audio::clipSeconds("nope"), 0);
    // Short ones stay short: they play on every bounce and every button.
    EXPECT_LT(audio::clipSeconds("click"), 0.1f);
    EXPECT_LT(audio::clipSeconds("bounce"), 0.3f);
}

TEST(Synth, TheComboRisesAndTheLossFalls) {
    auto combo = audio::synthesize("combo", kRate);
    EXPECT_GT(crossings(combo, 0.2f, 0.26f), crossings(combo, 0.0f, 0.06f) * 1.5f);
    auto loss = audio::synthesize("loss", kRate);
    EXPECT_LT(crossings(loss, 0.7f, 0.9f), crossings(loss, 0.02f, 0.18f));
    auto bounce = audio::synthesize("bounce", kRate);
    EXPECT_LT(crossings(bounce, 0.0f, 0.1f), 600);  // a low thump, not a beep
}

class OutputTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        // Tests run with SDL_AUDIODRIVER=dummy: no device, only counting.
        EXPECT_FALSE(audio::openOutput());
        SceneManager::registerScene("a", [](Scene& s) { s.create("speaker"); });
        SceneManager::load("a");
        engine.frame();
    }
    Engine engine;
};

TEST_F(OutputTest, SourcesPlayFromTheStartForTheClipsLength) {
    ASSERT_TRUE(audio::outputIsSilent());
    auto& src = find("speaker")->addComponent<AudioSource>();
    src.clip = "hoop";
    src.play();
    EXPECT_TRUE(src.isPlaying());
    engine.advance(0.5);
    EXPECT_TRUE(src.isPlaying());
    src.play();  // again from the start
    engine.advance(0.8);
    EXPECT_TRUE(src.isPlaying());
    engine.advance(0.3);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.plays(), 2);
    EXPECT_EQ(audio::clipPlays("hoop"), 2);
    src.play();
    src.stop();
    EXPECT_FALSE(src.isPlaying());

    src.mute = true;
    src.play();
    EXPECT_EQ(src.plays(), 4);  // counted, not heard
    EXPECT_EQ(audio::clipPlays("hoop"), 3);
}

TEST_F(OutputTest, ACopiedSourceLeavesTheOriginalsSoundAlone) {
    auto& src = find("speaker")->addComponent<AudioSource>();
    src.clip = "loss";
    src.play();
    Object& copy = instantiate(*find("speaker"), {1, 0, 0});
    auto* twin = copy.getComponent<AudioSource>();
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->isPlaying());
    twin->stop();
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(OutputTest, ButtonsClickAndThePauseIsKeptAcrossReopening) {
    auto& b = find("speaker")->addComponent<Button>();
    int clicks = 0;
    b.onClick = [&] { ++clicks; };
    b.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(audio::clipPlays("click"), 1);
    b.clickSound = false;
    b.click();
    EXPECT_EQ(audio::clipPlays("click"), 1);

    Audio::setPaused(true);
    audio::openOutput();
    EXPECT_TRUE(Audio::paused());
    audio::closeOutput();
    EXPECT_EQ(Audio::backend(), nullptr);
    EXPECT_EQ(Audio::playOneShot("click"), -1);  // no output: nothing, and no crash
}

// The SDL_mixer path, on SDL's dummy driver (it plays into nothing, in real time).
using MixerOutput = quillo_test::ProcessFixture;

TEST_F(MixerOutput, HandlesSpeakOnlyForTheirOwnSound) {
    if (!audio::openOutput(true)) GTEST_SKIP() << "SDL_mixer cannot open even the dummy driver";
    Audio::Backend* b = Audio::backend();
    ASSERT_NE(b, nullptr);
    int first = b->play("loss", 1);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(b->playing(first));
    b->stop(first);
    EXPECT_FALSE(b->playing(first));
    // The freed channel goes to the next sound; the old handle must not reach it.
    int second = b->play("loss", 1);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    b->stop(first);
    EXPECT_TRUE(b->playing(second));
    EXPECT_EQ(b->play("no such clip", 1), -1);
    EXPECT_EQ(audio::clipPlays("loss"), 2);

    // Paused, sounds hold (and still count as playing); new ones wait too.
    Audio::setPaused(true);
    int third = b->play("loss", 1);
    EXPECT_TRUE(b->playing(second));
    EXPECT_TRUE(b->playing(third));
}

}  // namespace
