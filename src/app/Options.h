#pragma once
// The command line of `quillomar`: one table of options (Options.cpp) gives both the parsing
// and the --help text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillo::app {

struct Options {
    bool headless = false;
    bool automation = false;
    std::optional<uint64_t> seed;
    std::string dataDir;
    std::string configFile;
    std::vector<std::string> sets;  // key=value
    std::string backendUrl;         // empty: start the embedded backend
    std::string lang;
    int botRounds = 0;
    bool watch = false;             // the bot's rounds in the window, in real time
    std::string policy = "simple";  // the bot's way of playing: simple, casual or skilled
    std::string scene;              // start scene (name or index); default: build index 0
    double seconds = -1;            // how long to run, in seconds; <0: until stopped
    bool frameStats = false;
    bool help = false;
    bool version = false;
};

// Returns an error text naming the option and the problem, empty on success.
std::string parseOptions(const std::vector<std::string>& args, Options& out);
// Every option with its meaning (--help).
std::string usage();
std::string defaultDataDir();

}  // namespace quillo::app
