// `quillomar`'s command line as a user meets it: help, version, refused options that say what
// is wrong, an unknown setting, a missing display, and a headless run that idles.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "common/Run.h"
#include "engine/core/Version.h"

using namespace quillo_test;

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// No display to open a window on, whatever the machine running the tests has: no session's
// runtime folder either, as on a server reached over ssh.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"XDG_RUNTIME_DIR", ""}};

}  // namespace

TEST(CommandLine, HelpListsEveryOptionWithItsMeaning) {
    RunResult r = runGame({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option :
         {"--headless", "--automation", "--bot N", "--watch", "--policy simple|casual|skilled",
          "--seed N", "--data-dir DIR", "--config FILE", "--set KEY=VALUE", "--backend URL",
          "--lang en|tr", "--scene NAME|INDEX", "--seconds S", "--frame-stats", "--version",
          "--help"}) {
        // The line break and two-space indent tie the match to the start of a line, so an option
        // merely mentioned inside another one's description does not count as listed.
        const std::string entry = "\n  " + std::string(option);
        auto at = r.out.find(entry);
        ASSERT_NE(at, std::string::npos) << option << " is not listed:\n" << r.out;
        // A space or line break must follow, otherwise the hit is only the beginning of a longer
        // option name.
        ASSERT_TRUE(r.out[at + entry.size()] == ' ' || r.out[at + entry.size()] == '\n');
        // Its meaning follows, on the same line or the next ones, up to the next option.
        auto end = r.out.find("\n  -", at + 1);
        // For the last option `end` is npos; the length is then still huge, and substr cuts it at
        // the end of the output, so the meaning runs to the last character.
        std::string meaning = r.out.substr(at + entry.size(), end - at - entry.size());
        // Column padding and wrapping are dropped first, so the ten-character minimum counts only
        // visible text.
        std::erase_if(meaning, [](char c) { return c == ' ' || c == '\n'; });
        EXPECT_GT(meaning.size(), 10u) << option << " has no meaning";
    }
    // Each line is measured without its line break: 80 characters pass, 81 fail.
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        EXPECT_LE(nl - at, 80u) << r.out.substr(at, nl - at);
    EXPECT_EQ(runGame({"-h"}).out, r.out);
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    RunResult r = runGame({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("quillomar ") + qe::kVersion + "\n");
}

// The message is compared whole, so a change of wording in the game has to be made here as well.
TEST(CommandLine, EveryRefusedOptionNamesTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--lang", "xx"}, "--lang takes en or tr, got 'xx'"},
        {{"--bot"}, "--bot needs N after it"},
        {{"--bot", "0"}, "--bot needs a number of rounds of at least 1, got '0'"},
        {{"--bot", "3x"}, "--bot needs a number of rounds of at least 1, got '3x'"},
        {{"--seed", "-4"}, "--seed needs a whole number, got '-4'"},
        {{"--seconds", "soon"}, "--seconds needs a number of seconds of at least 0, got 'soon'"},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds of at least 0, got '-1'"},
        {{"--set", "volume"}, "--set needs key=value, got 'volume'"},
        {{"--backend", "ftp://example.com"},
         "--backend needs an http:// or https:// address, got 'ftp://example.com'"},
        {{"--backend", "example.com:8080"},
         "--backend needs an http:// or https:// address, got 'example.com:8080'"},
        {{"--backend", "http://"}, "--backend needs an http:// or https:// address, got 'http://'"},
        {{"--fly"}, "unknown option --fly (see --help)"},
    };
    for (const auto& c : cases) {
        TempDir dir("refused");
        auto args = c.args;
        // The common options go in front so that the refused one stays last. A bare `--bot` then
        // really has nothing after it; with these appended, `--headless` would stand where its
        // number belongs. The data folder is a subfolder that only a started game would create.
        args.insert(args.begin(), {"--headless", "--data-dir", dir.str() + "/data"});
        RunResult r = runGame(args);
        EXPECT_EQ(r.exitCode, 2) << c.error;
        EXPECT_EQ(r.err, "quillomar: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.str() + "/data")) << "nothing started";
    }
}

// The expected list carries each scene's index, so adding, renaming or reordering scenes means
// updating this text.
TEST(CommandLine, AnUnknownSceneListsTheKnownOnesBeforeAnythingStarts) {
    TempDir dir("scene");
    RunResult r = runGame({"--headless", "--scene", "lobby", "--data-dir", dir.str() + "/data"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "quillomar: --scene lobby: no such scene; the scenes are startup (0), home (1), "
              "main (2), shop (3), sandbox (4), promo-balls (5), promo-crates (6), "
              "app-icon (7)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/data"));
    // An index is checked like a name: the list above ends at 7, so 9 is refused.
    EXPECT_EQ(runGame({"--headless", "--scene", "9", "--data-dir", dir.str()}).exitCode, 2);
}

TEST(CommandLine, AnUnknownSettingWarnsOnce) {
    TempDir dir("settings");
    // Two misspelt keys, each beside its correct spelling. A total of two warnings, one for each
    // misspelling, proves both that the correct keys draw none and that no warning is repeated.
    RunResult r =
        runGame({"--headless", "--seconds", "0", "--data-dir", dir.str(), "--set",
                 "ProbUrl=http://127.0.0.1:1/", "--set", "ProbeUrl=http://127.0.0.1:1/", "--set",
                 "Backend.MaxBodyByte=9", "--set", "Backend.MaxBodyBytes=65536"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count(r.err, "unknown setting"), 2) << r.err;
    EXPECT_EQ(count(r.err, "unknown setting ProbUrl is ignored"), 1) << r.err;
    EXPECT_EQ(count(r.err, "unknown setting Backend.MaxBodyByte is ignored"), 1) << r.err;
}

// A key some code reads is one the game knows: set, none of them draws the warning.
TEST(CommandLine, EverySettingTheCodeReadsIsKnown) {
    // Group 2 is the key. Only a literal written directly after the bracket is found; a key built
    // at run time escapes this test. The backslash before the last quote must stay: without it,
    // the bracket and quote together would end the raw string early.
    static const std::regex read(R"(Settings::(text|integer|number|boolean|has)\("([^"]+)\")");
    std::set<std::string> keys;
    for (const auto& e : std::filesystem::recursive_directory_iterator(QUILLO_SOURCE_DIR "/src")) {
        if (!e.is_regular_file()) continue;
        // The regex iterator points into this string, so it has to be a named variable that
        // outlives the loop below.
        std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), read), end; m != end; ++m)
            keys.insert((*m)[2]);
    }
    // Guards against an empty pass: if the pattern stopped matching, no key would be set and no
    // warning could appear.
    ASSERT_GT(keys.size(), 5u);
    TempDir dir("keys");
    std::vector<std::string> args = {"--headless", "--seconds", "0", "--data-dir", dir.str()};
    // Every key gets 1 whatever its type, so only the warnings are judged here and not the exit
    // code.
    for (auto& k : keys) args.insert(args.end(), {"--set", k + "=1"});
    RunResult r = runGame(args);
    EXPECT_EQ(count(r.err, "unknown setting"), 0) << r.err;
}

TEST(CommandLine, WithoutADisplayTheGameSaysSoAndPointsAtHeadless) {
    TempDir dir("nodisplay");
    RunResult r = runGame({"--data-dir", dir.str() + "/data"}, kNoDisplay);
    // Exit code 1 marks a failure to start, as opposed to 2 for a command line that was refused.
    EXPECT_EQ(r.exitCode, 1);
    // The game's own words come first, with no library's complaint before them.
    EXPECT_EQ(r.err.rfind("quillomar: cannot open the game's window", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--headless --bot N"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless --automation"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/data"));
    // Asked for, headless needs no display.
    EXPECT_EQ(
        runGame({"--headless", "--seconds", "0.5", "--data-dir", dir.str()}, kNoDisplay).exitCode,
        0);
}

// Left running headless with nothing to stop it, the game paces its frames in real time and
// leaves the core idle between them; SIGTERM ends it cleanly.
TEST(CommandLine, AHeadlessRunUntilStoppedIdlesBetweenFrames) {
    TempDir dir("idle");
    // Without `--seconds` the game has no end of its own, so a timeout here would mean that the
    // stop request did not end it.
    RunResult r = runGame({"--headless", "--frame-stats", "--data-dir", dir.str()}, kNoDisplay,
                          std::chrono::seconds(30), std::chrono::milliseconds(2000));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A loop spinning without sleep would use about as much CPU time as wall time; half leaves
    // room for start-up and slow machines.
    EXPECT_LT(r.cpuSeconds, 0.5 * r.wallSeconds)
        << r.cpuSeconds << " s of CPU in " << r.wallSeconds << " s";
    auto at = r.err.find("frame stats: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // 13 is the length of "frame stats: "; the JSON object runs from there to the end of that
    // line.
    auto stats = nlohmann::json::parse(r.err.substr(at + 13, r.err.find('\n', at) - at - 13));
    EXPECT_GT(stats["frames"].get<int>(), 10);
    // A 60 Hz frame lasts 16.7 ms, so the median may lie between about 12.7 and 20.7 ms. The
    // median is used because a few late frames barely move it.
    EXPECT_NEAR(stats["interval_ms"]["p50"].get<double>(), 1000.0 / 60, 4.0);
}
