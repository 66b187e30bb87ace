#pragma once
// The command line of `quillomar`.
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
    std::string policy = "simple";  // the bot's way of playing: simple or skilled
    std::string scene;              // start scene (name or index); default: build index 0
    double seconds = -1;            // headless run length without the driver; <0: until stopped
    bool help = false;
};

// Returns an error text, empty on success.
std::string parseOptions(const std::vector<std::string>& args, Options& out);
std::string usage();
std::string defaultDataDir();

}  // namespace quillo::app
