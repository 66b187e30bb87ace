#include "app/Options.h"

#include <cstdlib>

namespace quillo::app {

std::string usage() {
    return "usage: quillomar [--headless] [--automation] [--bot N] [--policy simple|skilled]\n"
           "                 [--seed N] [--data-dir DIR]\n"
           "                 [--config FILE] [--set key=value]... [--backend URL] [--lang en|tr]\n"
           "                 [--scene NAME|INDEX] [--seconds S]\n";
}

std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quillomar";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/quillomar";
    return ".quillomar";
}

std::string parseOptions(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--automation") {
            o.automation = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--seed") {
            if (!value(v)) return "--seed needs a number";
            try {
                o.seed = std::stoull(v);
            } catch (...) {
                return "--seed needs a number, got " + v;
            }
        } else if (a == "--bot") {
            if (!value(v)) return "--bot needs a number of rounds";
            try {
                o.botRounds = std::stoi(v);
            } catch (...) {
                return "--bot needs a number of rounds, got " + v;
            }
            if (o.botRounds < 1) return "--bot needs at least 1 round";
        } else if (a == "--policy") {
            if (!value(o.policy) || (o.policy != "simple" && o.policy != "skilled"))
                return "--policy takes simple or skilled";
        } else if (a == "--seconds") {
            if (!value(v)) return "--seconds needs a number";
            try {
                o.seconds = std::stod(v);
            } catch (...) {
                return "--seconds needs a number, got " + v;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return "--data-dir needs a folder";
        } else if (a == "--config") {
            if (!value(o.configFile)) return "--config needs a file";
        } else if (a == "--set") {
            if (!value(v) || v.find('=') == std::string::npos || v.front() == '=')
                return "--set needs key=value";
            o.sets.push_back(v);
        } else if (a == "--backend") {
            if (!value(o.backendUrl)) return "--backend needs a URL";
        } else if (a == "--lang") {
            if (!value(o.lang) || (o.lang != "en" && o.lang != "tr"))
                return "--lang takes en or tr";
        } else if (a == "--scene") {
            if (!value(o.scene)) return "--scene needs a name or build index";
        } else {
            return "unknown option " + a;
        }
    }
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    return {};
}

}  // namespace quillo::app
