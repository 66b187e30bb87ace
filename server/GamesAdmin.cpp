// The operator's view of the games service: leaderboards with their scores, achievement targets.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

#include "server/Games.h"

namespace quillo::server::games {

const char* kAdminUsage =
    "  leaderboards list\n"
    "  leaderboards show ID [LIMIT]  ranks, scores and names, best first (100 by default)\n"
    "  achievements list\n"
    "  achievements target ID TARGET  sets (or adds) an achievement's target\n";

namespace {
// Whole numbers within the score limit print without a fraction or exponent, and the limit is
// tested before the cast to int64_t. Others get 17 significant digits, enough to read back the
// same double, so 0.1 shows as 0.10000000000000001.
std::string number(double v) {
    if (std::trunc(v) == v && std::fabs(v) <= double(kMaxScore)) return std::to_string(int64_t(v));
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

// The whole text must be used: "12x" stops after 2 of 3 characters and is refused. Empty or
// overflowing text throws inside stol and also ends as false. A refused number such as -5 may
// still have been written to out.
bool parseCount(const std::string& text, long& out) {
    try {
        size_t used = 0;
        out = std::stol(text, &used);
        return used == text.size() && out > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// stod also reads "1e3", "inf" and "nan" in full, so the range rests on validTarget and not on the
// parse.
bool parseTarget(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && validTarget(out);
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

// Needs at least one word, since at(0) throws on an empty list. Exceptions from the store pass
// through to the caller. Each branch tests the exact word count, so a surplus word falls through
// to the usage text and 2.
int runAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
    const std::string& what = args.at(0);
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (what == "leaderboards" && verb == "list" && args.size() == 2) {
        for (auto& l : store.leaderboards())
            out << l.id << "\t" << l.players << " players\tbest " << l.best << "\n";
        return 0;
    }
    if (what == "leaderboards" && verb == "show" && (args.size() == 3 || args.size() == 4)) {
        long limit = 100;
        // The limit is parsed only when given; otherwise it stays at 100.
        if (!validId(args[2]) || (args.size() == 4 && !parseCount(args[3], limit))) {
            err << "invalid leaderboard id or limit\n";
            return 2;
        }
        // Capped while still a long, because the cast to int could change a larger value:
        // 5000000000 becomes 1000000.
        for (auto& e : store.topScores(args[2], int(std::min(limit, 1000000L))))
            out << e.rank << "\t" << e.score << "\t" << e.playerId << "\t" << e.displayName << "\n";
        return 0;
    }
    if (what == "achievements" && verb == "list" && args.size() == 2) {
        for (auto& a : store.achievements())
            out << a.def.id << "\ttarget " << number(a.def.target) << "\tunlocked by "
                << a.unlockedBy << "\t" << a.def.title << "\n";
        return 0;
    }
    if (what == "achievements" && verb == "target" && args.size() == 4) {
        double target = 0;
        if (!validId(args[2])) {
            err << "invalid achievement id\n";
            return 2;
        }
        // Both arguments are checked before the store is touched, so a refused command changes
        // nothing.
        if (!parseTarget(args[3], target)) {
            err << "the target is a number above 0 and at most 9007199254740991\n";
            return 2;
        }
        store.setAchievementTarget(args[2], target, int64_t(std::time(nullptr)));
        // Prints the parsed value and not the typed text: "1e3" is confirmed as 1000.
        out << "target of " << args[2] << " is " << number(target) << "\n";
        return 0;
    }
    err << kAdminUsage;
    return 2;
}

}  // namespace quillo::server::games
