// The bot's run as a watched window drives it: the frame hook can end a round where it is.
#include "bots/Bot.h"

#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "scenes/Scenes.h"

using namespace quillo::bots;

namespace {

class BotTest : public quillo_test::ProcessFixture {};

// Closing the window mid-round ends the round at that frame, and no later round starts playing.
TEST_F(BotTest, AFrameHookThatSaysStopEndsTheRoundAtThatFrame) {
    quillo::scenes::registerAll();
    qe::Random::seed(1);
    qe::Engine engine;
    Bot bot(1);
    int frames = 0;
    bot.afterFrame = [&] { return ++frames < 90; };
    RoundResult r = bot.playRound(engine);
    EXPECT_TRUE(bot.stopped());
    EXPECT_EQ(frames, 90);
    EXPECT_NEAR(r.seconds, 89 * qe::Engine::kHeadlessFrame, 1e-6);
    EXPECT_FALSE(r.timedOut);
    bot.playRound(engine);
    EXPECT_EQ(frames, 91);  // the next round's load, and no frame of play
}

}  // namespace
