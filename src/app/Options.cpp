/*
 * Turns command-line words into an Options value. parseOptions() looks each word up in a static
 * table whose entries check and store their own values, and usage() lays the same table out as
 * help text. Errors travel as strings, empty for success: the entry words the problem and
 * parseOptions() puts the option's name in front. Words are applied from left to right, so a
 * repeated option keeps its last value, while --set collects them all.
 */
#include "app/Options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace quillo::app {
namespace {

// The value text does two jobs: help shows it after the name, and a non-null one makes
// parseOptions() take the next word as the argument.
struct OptionDef {
    const char* name;
    const char* value;  // what the option takes; nullptr for a switch
    const char* meaning;
    // Applies the value (empty for a switch); returns an error text without the option's name.
    std::function<std::string(const std::string& value, Options& o)> apply;
};

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and a
// number too large for T comes back as an error. For "12x" it stores 12 but stops at the x, so out
// counts only when this returns true.
template <class T>
bool wholeNumber(const std::string& text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// http:// or https:// with a host: what the backend clients can talk to.
bool httpUrl(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    // Index of the first host character, or 0 when neither scheme fits. rfind with position 0
    // looks only at the start of the text, which makes it a prefix test.
    size_t rest = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    if (rest == 0 || rest >= url.size()) return false;
    char first = url[rest];
    return first != '/' && first != ':' && first != '?' && first != '#' && first != '@';
}

const std::vector<OptionDef>& optionDefs() {
    // Built on the first call and kept for the whole run, so parseOptions() can hold a pointer to
    // an entry. The order here is the order in the help.
    static const std::vector<OptionDef> s = {
        {"--headless", nullptr,
         "no window and no sound device; frames advance exactly 1/60 s (in real time unless "
         "--seconds is given)",
         [](const std::string&, Options& o) {
             o.headless = true;
             return std::string();
         }},
        {"--automation", nullptr,
         "read JSON requests on stdin, one per line; replies on stdout (see README)",
         [](const std::string&, Options& o) {
             o.automation = true;
             return std::string();
         }},
        {"--bot", "N",
         "play N rounds headless with a bot, one JSON line each (score, segments placed, seconds, "
         "the segment template the ball was lost in)",
         [](const std::string& v, Options& o) -> std::string {
             // The number goes straight into botRounds, so "0" is stored and then refused; the
             // options are not to be used after an error.
             if (!wholeNumber(v, o.botRounds) || o.botRounds < 1)
                 return "needs a number of rounds of at least 1, got '" + v + "'";
             return {};
         }},
        {"--watch", nullptr,
         "with --bot: play the rounds in the window, in real time, to be watched",
         [](const std::string&, Options& o) {
             o.watch = true;
             return std::string();
         }},
        {"--policy", "simple|casual|skilled",
         "how the bot plays: simple taps by rules of thumb, casual plays like an ordinary person "
         "(late, a little off, a few taps a second), skilled plans its taps like a strong player "
         "(default simple)",
         [](const std::string& v, Options& o) -> std::string {
             // makePolicy() in the bots knows these same names and returns null for others, so a
             // new policy has to be added in both places.
             if (v != "simple" && v != "casual" && v != "skilled")
                 return "takes simple, casual or skilled, got '" + v + "'";
             o.policy = v;
             return {};
         }},
        {"--seed", "N", "seed the shared random source (reproducible runs)",
         [](const std::string& v, Options& o) -> std::string {
             // Parsed into a local first, so the optional stays unset on bad input. An unset seed
             // differs from --seed 0, which is a real seed.
             uint64_t n = 0;
             if (!wholeNumber(v, n)) return "needs a whole number, got '" + v + "'";
             o.seed = n;
             return {};
         }},
        {"--data-dir", "DIR",
         "preferences, the embedded backend's store and the log (default "
         "~/.local/share/quillomar)",
         [](const std::string& v, Options& o) -> std::string {
             // An empty folder has to be refused, because parseOptions() reads an empty dataDir as
             // "not given" and fills in the default.
             if (v.empty()) return "needs a folder";
             o.dataDir = v;
             return {};
         }},
        {"--config", "FILE", "settings as TOML",
         [](const std::string& v, Options& o) -> std::string {
             if (v.empty()) return "needs a file";
             o.configFile = v;
             return {};
         }},
        {"--set", "KEY=VALUE", "one setting (may be repeated); wins over --config",
         [](const std::string& v, Options& o) -> std::string {
             // The search for '=' comes first: it fails on an empty text, so front() is never
             // called on one. "=x" is refused, "key=" passes.
             if (v.find('=') == std::string::npos || v.front() == '=')
                 return "needs key=value, got '" + v + "'";
             o.sets.push_back(v);
             return {};
         }},
        {"--backend", "URL", "use the backend at this http(s) address instead of the embedded one",
         [](const std::string& v, Options& o) -> std::string {
             if (!httpUrl(v)) return "needs an http:// or https:// address, got '" + v + "'";
             o.backendUrl = v;
             return {};
         }},
        {"--lang", "en|tr",
         "language of the texts (default: the setting Language, then the locale)",
         [](const std::string& v, Options& o) -> std::string {
             if (v != "en" && v != "tr") return "takes en or tr, got '" + v + "'";
             o.lang = v;
             return {};
         }},
        {"--scene", "NAME|INDEX", "start in that scene (default: the start-up scene)",
         [](const std::string& v, Options& o) -> std::string {
             // Whether the scene exists is checked later by startScene(), once the scenes are
             // registered.
             if (v.empty()) return "needs a scene name or build index";
             o.scene = v;
             return {};
         }},
        {"--seconds", "S",
         "run S seconds, then exit (headless: S seconds of frames, as fast as they go)",
         [](const std::string& v, Options& o) -> std::string {
             char* end = nullptr;
             double s = std::strtod(v.c_str(), &end);
             // strtod stops at the first character it cannot use, so *end shows whether the whole
             // text was read. It also accepts "inf" and "nan" and turns "1e999" into infinity,
             // hence isfinite(). Negative values are refused because Options uses them for "until
             // stopped".
             if (v.empty() || *end != '\0' || !std::isfinite(s) || s < 0)
                 return "needs a number of seconds of at least 0, got '" + v + "'";
             o.seconds = s;
             return {};
         }},
        {"--frame-stats", nullptr,
         "at exit, log frame-time percentiles and the worst frames (smoothness of a window)",
         [](const std::string&, Options& o) {
             o.frameStats = true;
             return std::string();
         }},
        {"--version", nullptr, "print the version and exit",
         [](const std::string&, Options& o) {
             o.version = true;
             return std::string();
         }},
        {"--help", nullptr, "print this help and exit",
         [](const std::string&, Options& o) {
             // Sets a flag only; parsing goes on, so a bad option after --help still ends in an
             // error.
             o.help = true;
             return std::string();
         }},
    };
    return s;
}

}  // namespace

std::string usage() {
    std::string out =
        "usage: quillomar [option]...\n"
        "Quillomar: tap to kick the ball through the hoops. Without options it opens its\n"
        "window and plays, with its backend inside the game.\n\noptions:\n";
    constexpr size_t kIndent = 24, kWidth = 80;
    for (const auto& s : optionDefs()) {
        std::string line = "  ";
        line += s.name;
        if (s.value) line.append(" ").append(s.value);
        // A head shorter than 24 characters is padded: "  --seed N" has 10 and gets 14 spaces. A
        // longer one, such as the 32 characters of --policy with its choices, keeps its line and
        // the meaning starts on the next.
        if (line.size() < kIndent)
            line.resize(kIndent, ' ');
        else
            line += "\n" + std::string(kIndent, ' ');
        // The meaning, wrapped at word ends.
        size_t column = kIndent;
        // A word is written out only when a space follows it; the added space flushes the last
        // one.
        std::string word, text = std::string(s.meaning) + " ";
        for (char c : text) {
            if (c != ' ') {
                word += c;
                continue;
            }
            // The 1 is the space before the word. At column 74 a five-letter word ends at 80 and
            // stays; at 75 it would reach 81 and wraps. The first word of a line never wraps, so
            // an overlong one sticks out instead of leaving an empty line.
            if (column > kIndent && column + 1 + word.size() > kWidth) {
                line += "\n" + std::string(kIndent, ' ');
                column = kIndent;
            }
            if (column > kIndent) {
                line += ' ';
                ++column;
            }
            line += word;
            column += word.size();
            word.clear();
        }
        out += line + "\n";
    }
    out +=
        "\nWithout a display, run headless: --headless --bot N plays N rounds, --headless\n"
        "--automation drives the game by JSON lines on stdin.\n";
    return out;
}

// An empty variable counts as unset; otherwise an empty XDG_DATA_HOME would give "/quillomar" at
// the root. With neither variable the folder is relative to the working directory.
std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quillomar";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/quillomar";
    return ".quillomar";
}

// Stops at the first error, with the options before it already applied to o.
std::string parseOptions(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (a == "-h") a = "--help";
        const OptionDef* def = nullptr;
        for (const auto& s : optionDefs())
            if (a == s.name) def = &s;
        if (!def) return "unknown option " + a + " (see --help)";
        std::string value;
        if (def->value) {
            if (i + 1 >= args.size())
                return std::string(def->name) + " needs " + def->value + " after it";
            // Moves past the argument so the loop does not read it as an option. The next word is
            // taken whatever it looks like: "--lang --bot" ends in "--lang takes en or tr, got
            // '--bot'".
            value = args[++i];
        }
        if (std::string err = def->apply(value, o); !err.empty())
            return std::string(def->name) + " " + err;
    }
    // Filled in after the loop, so the environment is consulted only when no --data-dir was given.
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    return {};
}

}  // namespace quillo::app
