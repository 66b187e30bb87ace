#include "app/BotRun.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/web/Network.h"
#include "round/Bot.h"
#include "scenes/Scenes.h"

namespace quillo::app {

int runBot(int rounds, uint64_t seed) {
    qe::Log::setStderr(false);
    qe::Engine engine;
    qe::Random::seed(seed);
    scenes::registerAll();
    round::Bot bot(seed ^ 0x9e3779b97f4a7c15ull);
    // The round end talks to the backend; letting every call finish before the next frame makes
    // the same seed give the same rounds however quickly the backend answers.
    bot.afterFrame = [] { qe::Network::settle(); };
    for (int i = 1; i <= rounds; ++i) {
        round::RoundResult r = bot.playRound(engine);
        nlohmann::ordered_json line;
        line["round"] = i;
        line["score"] = r.score;
        line["segments"] = r.segments;
        line["seconds"] = std::round(r.seconds * 100) / 100;
        if (r.timedOut) line["timedOut"] = true;
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
        qe::Log::take();  // nobody reads the buffer here
    }
    return 0;
}

}  // namespace quillo::app
