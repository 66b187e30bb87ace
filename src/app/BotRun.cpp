#include "app/BotRun.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bots/Bot.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "platform/web/Network.h"

namespace quillo::app {

int runBot(qe::Engine& engine, int rounds, uint64_t seed, const std::string& policy,
           const std::function<bool()>& afterFrame) {
    auto chosen = bots::makePolicy(policy, bots::policySeed(seed));
    if (!chosen) {
        std::fprintf(stderr, "quillomar: no bot policy %s\n", policy.c_str());
        return 2;
    }
    qe::Log::setStderr(false);
    qe::Random::seed(seed);
    bots::Bot bot(std::move(chosen));
    // The round end talks to the backend; letting every call finish before the next frame makes
    // the same seed give the same rounds however quickly the backend answers.
    bot.afterFrame = [&] {
        qe::Network::settle();
        return !afterFrame || afterFrame();
    };
    for (int i = 1; i <= rounds && !bot.stopped(); ++i) {
        bots::RoundResult r = bot.playRound(engine);
        if (bot.stopped()) break;  // a round cut short is not reported
        nlohmann::ordered_json line;
        line["round"] = i;
        line["score"] = r.score;
        line["segments"] = r.segments;
        line["seconds"] = std::round(r.seconds * 100) / 100;
        if (r.timedOut) line["timedOut"] = true;
        if (!r.lostIn.empty()) line["lostIn"] = r.lostIn;
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
        qe::Log::take();  // nobody reads the buffer here
    }
    return 0;
}

}  // namespace quillo::app
