// The source tree's layers point one way: app → scenes → game subsystems → kernel → platform
// services → engine, with the engine's core at its bottom. The build already refuses an include
// from a library that is not linked; this table checks every #include under src/ once more,
// with the rules inside a library too (the engine's modules). A new rule is one row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file under `from` must not include anything starting with one of `banned`. Quoted includes
// are paths from src/ (or the tree root for server/); angle includes are library headers.
struct Rule {
    // A path prefix, so engine/ also covers engine/core/ and a file can fall under several rules
    // at once.
    std::string from;
    // Prefixes too: an entry may be a folder, one header, or the start of a library header with
    // its opening angle bracket.
    std::vector<std::string> banned;
    const char* why;
};

// Takes the first list by value and appends to that copy, so the shared constants passed in stay
// as they are.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kSubsystems = {"round/", "accounts/", "crates/", "frontend/",
                                              "ads/"};
// Built from kSubsystems, which must stay above it: constants in one file are initialised from top
// to bottom.
const std::vector<std::string> kGameFolders = plus(kSubsystems, {"kernel/", "bots/"});

// The table is built once, on the first call, and shared by the tests. The fixed rows come first,
// and the loops then add rows that repeat for many folders. Rules only add up: no later row can
// lift a ban set by an earlier one, which is what kExceptions is for.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> r = [] {
        std::vector<Rule> out = {
            {"platform/", plus(kGameFolders, {"scenes/", "app/", "server/"}),
             "the platform never includes game code"},
            {"engine/", plus(kGameFolders, {"platform/", "scenes/", "app/", "server/"}),
             "the engine sees neither the platform services nor the game"},
            {"scenes/", {"app/", "server/"}, "scenes never include the app"},
            {"engine/core/",
             {"engine/anim/", "engine/audio/", "engine/physics/", "engine/render/", "engine/ui/",
              "engine/window/"},
             "the core is the engine's bottom layer: its extensions (physics, UI, …) hook into it"},
            {"engine/ui/",
             {"engine/render/", "engine/window/"},
             "drawing and the window sit above the UI, not under it"},
            {"engine/window/", {"engine/render/"}, "the window feeds input; it never draws"},
            {"engine/render/",
             {"engine/ui/UiSystem.h", "engine/window/InputFeed.h"},
             "the renderer only draws: input enters through the window"},
            {"round/",
             {"accounts/", "crates/", "frontend/", "ads/"},
             "the round calls no other subsystem"},
            {"frontend/",
             {"accounts/", "crates/", "ads/"},
             "the menus and the shop call only the round"},
            {"accounts/", {"round/", "crates/", "ads/"}, "accounts call only the home menu"},
            {"crates/", {"round/", "accounts/", "ads/"}, "crates call only the home menu"},
            {"ads/", {"accounts/", "crates/"}, "the ads call only the round and the shop"},
            {"kernel/", plus(kSubsystems, {"bots/"}),
             "the kernel is what every subsystem shares: it includes none of them"},
            {"app/", {"server/"}, "only the embedding of the service sees its headers"},
        };
        // kernel/ is not in this loop because its own row above already bans bots/. app/ gets no
        // such row, so it may include the bots.
        for (const auto& g : plus(kSubsystems, {"scenes/"}))
            out.push_back({g, {"bots/"}, "the bots play the game from outside: app and benches"});
        // The service's layers: util at the bottom; auth, store and net on it; core on auth and
        // store; api and admin on core; the service itself (the files in server/) on top.
        const std::vector<std::string> top = {"server/Admin.h", "server/Server.h",
                                              "server/EmbeddedServer.h"};
        // Adds the top headers to a layer's own list, so no row can forget them.
        auto above = [&](std::vector<std::string> layers) { return plus(layers, top); };
        const char* down = "the service's layers point down: util, auth/store/net, core, api";
        // The bottom layer: the other six folders are all banned, which leaves it only its own
        // headers among the service's.
        out.push_back({"server/util/",
                       above({"server/auth/", "server/store/", "server/net/", "server/core/",
                              "server/api/", "server/admin/"}),
                       down});
        out.push_back({"server/auth/",
                       above({"server/store/", "server/net/", "server/core/", "server/api/",
                              "server/admin/"}),
                       down});
        // auth/ is missing from this list on purpose: the store may use it, as the
        // server/store/sql/Accounts.h row in the last test shows.
        out.push_back({"server/store/",
                       above({"server/net/", "server/core/", "server/api/", "server/admin/"}),
                       down});
        // Of the service's other layers, net may see util only.
        out.push_back({"server/net/",
                       above({"server/auth/", "server/store/", "server/core/", "server/api/",
                              "server/admin/"}),
                       down});
        // auth, store and util stay open to core. Net is banned, so core cannot come to depend on
        // how requests arrive.
        out.push_back(
            {"server/core/", above({"server/net/", "server/api/", "server/admin/"}), down});
        out.push_back({"server/api/", above({"server/admin/"}), down});
        // api and admin stand side by side on core: each bans the other.
        out.push_back({"server/admin/", above({"server/net/", "server/api/"}), down});
        // These rows cover the kernel and the bots besides the subsystems, so neither may reach
        // the scenes, the app or the service.
        for (const auto& g : kGameFolders) {
            out.push_back({g, {"scenes/", "app/", "server/"}, "game code never includes scenes"});
            // The entry <SDL has no closing bracket and so matches <SDL.h> and <SDL_ttf.h> alike.
            // The engine is not among these folders, which is why its Text.cpp may include
            // <SDL_ttf.h>.
            out.push_back({g,
                           {"<SDL", "<box2d/", "<curl/", "<sqlite3.h>"},
                           "game components see the engine's types, not the libraries under it"});
        }
        return out;
    }();
    return r;
}

// Files allowed one include a rule would refuse, with the reason.
struct Exception {
    const char* file;
    // Compared with the banned entry of the rule, not with the included header. The row below
    // therefore lifts the whole server/ ban for its one file.
    const char* include;
};
const Exception kExceptions[] = {
    {"app/EmbeddedBackend.cpp", "server/"},  // the game embeds the backend service
};

bool starts(const std::string& s, const std::string& prefix) {
    // compare() looks at no more than the prefix's length and copes with a shorter string, so a
    // path shorter than the prefix is simply no match.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The file has to match exactly, so an exception never spreads to a neighbour in the same folder.
bool excepted(const std::string& file, const std::string& include) {
    for (const auto& e : kExceptions)
        if (file == e.file && starts(include, e.include)) return true;
    return false;
}

struct Include {
    std::string file;  // relative to src/
    int line;
    std::string target;  // "engine/core/Scene.h" or "<SDL.h>"
};

// Reads the files as plain text, line by line. Nothing is preprocessed, so an include counts
// whatever #if surrounds it.
std::vector<Include> includesUnder(const fs::path& src) {
    // Group 1 is the opening quote or bracket and group 2 the path. The match is tied to the start
    // of the line, so an include behind // is passed over.
    static const std::regex re(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        auto ext = entry.path().extension();
        // The .in files are scanned too, as they can hold includes like any other source.
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
        std::ifstream in(entry.path());
        // generic_string() gives forward slashes on every platform, which the prefixes in the
        // table rely on.
        std::string text, rel = fs::relative(entry.path(), src).generic_string();
        int n = 0;
        std::smatch m;
        while (std::getline(in, text)) {
            ++n;
            if (!std::regex_search(text, m, re)) continue;
            std::string target = m[2].str();
            // The bracket stays on library headers, so <SDL.h> can match only entries that begin
            // with one and is never taken for a path in the tree.
            if (m[1] == "<") target.insert(0, 1, '<');
            out.push_back({rel, n, target});
        }
    }
    return out;
}

// Tests each include against every rule and gives one message per banned prefix it hits. An empty
// result means that all is allowed, which both the scans and the table test rely on.
std::vector<std::string> violations(const std::vector<Include>& includes) {
    std::vector<std::string> out;
    for (const auto& inc : includes)
        for (const auto& rule : rules()) {
            if (!starts(inc.file, rule.from)) continue;
            // The message begins with path and line, as in "src/round/RoundEnd.cpp:7 includes
            // bots/Bot.h:", followed by the rule's reason. Service files get no src/ because their
            // names already start at the tree's root.
            for (const auto& banned : rule.banned)
                if (starts(inc.target, banned) && !excepted(inc.file, banned))
                    out.push_back((starts(inc.file, "server/") ? "" : "src/") + inc.file + ":" +
                                  std::to_string(inc.line) + " includes " + inc.target + ": " +
                                  rule.why);
        }
    return out;
}

TEST(Layers, NoIncludeUnderSrcPointsUpward) {
    auto includes = includesUnder(fs::path(QUILLO_SOURCE_DIR) / "src");
    // An empty scan would have no violations and would pass, so the count must be plausible before
    // the result means anything.
    ASSERT_GT(includes.size(), 100u) << "the scan found the sources";
    auto found = violations(includes);
    std::string all;
    for (auto& v : found) all += "\n  " + v;
    EXPECT_TRUE(found.empty()) << found.size() << " upward includes:" << all;
}

TEST(Layers, NoIncludeUnderServerPointsUpward) {
    auto includes = includesUnder(fs::path(QUILLO_SOURCE_DIR) / "server");
    ASSERT_GT(includes.size(), 100u) << "the scan found the sources";
    // The scan names files relative to server/, but the table's prefixes start at the tree's root,
    // so the folder is put back. Without it no service rule would apply and the test would pass
    // unchecked.
    for (auto& inc : includes) inc.file = "server/" + inc.file;
    auto found = violations(includes);
    std::string all;
    for (auto& v : found) all += "\n  " + v;
    EXPECT_TRUE(found.empty()) << found.size() << " upward includes:" << all;
}

// The check itself: each kind of upward include is caught, and what is allowed passes.
TEST(Layers, TheTableCatchesEachDirection) {
    struct Case {
        const char* file;
        const char* target;
        bool refused;
    } cases[] = {
        {"platform/web/Web.cpp", "round/gameManager.h", true},
        {"engine/ui/Widget.cpp", "scenes/Scenes.h", true},
        {"engine/ui/Widget.cpp", "platform/l10n/L10n.h", true},
        {"engine/core/Engine.cpp", "engine/physics/World.h", true},
        {"engine/ui/UiSystem.cpp", "engine/render/Presenter.h", true},
        {"engine/window/Window.cpp", "engine/render/Painter.h", true},
        {"engine/render/Presenter.cpp", "engine/ui/UiSystem.h", true},
        {"bots/Bot.cpp", "scenes/Scenes.h", true},
        {"round/RoundEnd.cpp", "bots/Bot.h", true},
        {"round/RoundEnd.cpp", "frontend/HomeMenu.h", true},
        {"crates/Collections.cpp", "accounts/UyeIslemleri.h", true},
        {"crates/CrateOpenerManager.h", "frontend/HomeMenu.h", false},
        {"ads/ads.cpp", "round/gameManager.h", false},
        {"kernel/Probe.cpp", "frontend/HomeMenu.h", true},
        {"kernel/PlayerCloud.cpp", "<sqlite3.h>", true},
        {"bots/Bot.cpp", "round/gameManager.h", false},
        {"round/RoundEnd.cpp", "kernel/Probe.h", false},
        {"app/BotRun.cpp", "bots/Bot.h", false},
        {"crates/CrateManager.cpp", "app/App.h", true},
        {"round/Segments.cpp", "<box2d/box2d.h>", true},
        {"accounts/UyeIslemleri.cpp", "<sqlite3.h>", true},
        {"scenes/MainScene.cpp", "app/Driver.h", true},
        {"platform/backend/Auth.cpp", "server/store/JsonTree.h", true},
        {"app/App.cpp", "server/EmbeddedServer.h", true},
        {"app/EmbeddedBackend.cpp", "server/EmbeddedServer.h", false},
        {"engine/physics/World.cpp", "engine/core/Object.h", false},
        {"engine/render/Presenter.cpp", "engine/ui/Widget.h", false},
        {"engine/render/Presenter.cpp", "engine/window/Window.h", false},
        {"engine/window/Window.cpp", "engine/ui/UiSystem.h", false},
        {"platform/l10n/L10n.cpp", "engine/ui/Words.h", false},
        {"scenes/MainScene.cpp", "round/gameManager.h", false},
        {"app/App.cpp", "scenes/Scenes.h", false},
        {"engine/render/Text.cpp", "<SDL_ttf.h>", false},
        {"server/store/Open.cpp", "server/core/Config.h", true},
        {"server/net/Http.cpp", "server/store/Store.h", true},
        {"server/core/Games.h", "server/admin/Command.h", true},
        {"server/core/Tree.cpp", "server/Server.h", true},
        {"server/api/Routes.cpp", "server/core/Games.h", false},
        {"server/store/sql/Accounts.h", "server/auth/Crypto.h", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(violations({{c.file, 1, c.target}}).empty(), !c.refused)
            << c.file << " → " << c.target;
}

}  // namespace
