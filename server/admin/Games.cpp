// The operator's view of the games service: leaderboards with their scores, achievement targets.
#include "server/core/Games.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Store.h"

namespace quillo::server {

using namespace games;

namespace {
// Writes whole values without a fraction or exponent, so 250.0 becomes "250". The kMaxScore bound
// is tested before the cast, because converting a double outside the int64_t range is undefined.
// Anything else gets 17 significant digits, enough to read the same double back, at the price of
// showing 0.1 as 0.10000000000000001.
std::string number(double v) {
    if (std::trunc(v) == v && std::fabs(v) <= double(kMaxScore)) return std::to_string(int64_t(v));
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

// stol stops at the first character it cannot use, so used is compared with the length: "12x"
// parses as 12 with used 2 of 3 and is refused. Text without digits or out of range throws and
// also gives false. out may have been overwritten even when the result is false.
bool parseCount(const std::string& text, long& out) {
    try {
        size_t used = 0;
        out = std::stol(text, &used);
        return used == text.size() && out > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Same whole-text check as parseCount, with the range left to validTarget. That call matters
// because stod also accepts "inf" and "nan".
bool parseTarget(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && validTarget(out);
    } catch (const std::exception&) {
        return false;
    }
}
using Args = std::vector<std::string>;

// Adds the default leaderboards before reading, so this listing can write to the store.
int leaderboardsList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    addDefaultLeaderboards(store, int64_t(std::time(nullptr)));
    auto all = store.leaderboards();
    if (all.empty()) out << "no leaderboards yet\n";
    for (auto& l : all) out << l.id << "\t" << l.players << " players\tbest " << l.best << "\n";
    return 0;
}

int leaderboardsShow(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    long limit = 100;
    if (!validId(a[0]) || (a.size() == 2 && !parseCount(a[1], limit))) {
        err << "invalid leaderboard id or limit\n";
        return 2;
    }
    // The limit is capped at 1000000 while still a long, so the narrowing to int cannot change its
    // value.
    for (auto& e : store.topScores(a[0], int(std::min(limit, 1000000L))))
        out << e.rank << "\t" << e.score << "\t" << e.playerId << "\t"
            << admin::printable(e.displayName) << "\n";
    return 0;
}

// Adding a known id is not an error: the exit code is 0 either way and only the wording differs.
int leaderboardsAdd(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (!validId(a[0])) {
        err << "a leaderboard id is 1 to 64 letters, digits, '_', '-' or '.'\n";
        return 2;
    }
    bool added = store.addLeaderboard(a[0], int64_t(std::time(nullptr)));
    out << "leaderboard " << a[0] << (added ? " added" : " was known already") << "\n";
    return 0;
}

int leaderboardsRemove(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // The id is checked first, so a malformed one never reaches the store. Malformed and unknown
    // ids get the same answer, and the id is escaped since it may hold anything at this point.
    if (!validId(a[0]) || !store.removeLeaderboard(a[0])) {
        err << "no leaderboard " << admin::printable(a[0]) << "\n";
        return 1;
    }
    out << "leaderboard " << a[0] << " removed with its scores\n";
    return 0;
}

int achievementsList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    addDefaultAchievements(store);
    for (auto& a : store.achievements())
        out << a.def.id << "\ttarget " << number(a.def.target) << "\tunlocked by " << a.unlockedBy
            << "\t" << admin::printable(a.def.title) << "\n";
    return 0;
}

// Both words are checked before the store is touched, so a refused command changes nothing.
int achievementsTarget(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    double target = 0;
    if (!validId(a[0])) {
        err << "invalid achievement id\n";
        return 2;
    }
    if (!parseTarget(a[1], target)) {
        err << "the target is a number above 0 and at most 9007199254740991\n";
        return 2;
    }
    // The defaults go in before the target is set, which leaves the operator's value as the last
    // write.
    addDefaultAchievements(store);
    store.setAchievementTarget(a[0], target, int64_t(std::time(nullptr)));
    out << "target of " << a[0] << " is " << number(target) << "\n";
    return 0;
}

const AdminCommand kCommands[] = {
    {"leaderboards list", "", "every leaderboard with its players and best score", 0, 0,
     leaderboardsList},
    {"leaderboards show", "ID [LIMIT]", "ranks, scores and names, best first (100 by default)", 1,
     2, leaderboardsShow},
    {"leaderboards add", "ID", "a leaderboard the game's scores may go to", 1, 1, leaderboardsAdd},
    {"leaderboards remove", "ID", "takes a leaderboard away, with its scores", 1, 1,
     leaderboardsRemove},
    {"achievements list", "", "every achievement with its target", 0, 0, achievementsList},
    {"achievements target", "ID TARGET", "sets (or adds) an achievement's target", 2, 2,
     achievementsTarget},
};
}  // namespace

std::span<const AdminCommand> admin::gamesCommands() {
    return kCommands;
}

}  // namespace quillo::server
