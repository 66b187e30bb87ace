/*
 * Looks up texts by word id in per-language tables that are read from JSON on first use and then
 * kept. The language is settled lazily by choose(), which the lookups and the language getters and
 * setter call first. A language change raises the version and then notifies the UI and the
 * listeners, so cached texts can be seen to be stale. All of it rests on one shared State, which
 * the process reset replaces.
 */
#include "platform/l10n/L10n.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "engine/ui/Words.h"

namespace qe {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

struct State {
    bool chosen = false;
    std::string language = "en";
    std::map<std::string, Table> tables;  // loaded languages
    uint64_t version = 1;
    int nextListener = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners;
};
// Built on first call, so static initialisers may use it whatever order they run in.
State& st() {
    static State s;
    return s;
}

std::string assetsDir() {
#ifdef QUILLO_ASSETS_DIR
    return Settings::text("AssetsDir", QUILLO_ASSETS_DIR);
#else
    return Settings::text("AssetsDir", "assets");
#endif
}

// The gate for every language name before a file is looked for; it must agree with
// L10n::languages().
bool known(const std::string& lang) {
    return lang == "en" || lang == "tr";
}

// Loads a language's table once; a missing or malformed file leaves it empty (logged).
const Table& table(const std::string& lang) {
    auto& s = st();
    auto it = s.tables.find(lang);
    if (it != s.tables.end()) return it->second;
    Table t;
    std::string path = assetsDir() + "/lang/" + lang + ".json";
    std::ifstream in(path);
    if (!in) {
        Log::error("texts for language " + lang + " not found: " + path);
    } else {
        // With exceptions off, bad JSON comes back as a discarded value, which is not an object
        // and so ends in the error below.
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object()) {
            Log::error("texts for language " + lang + " are not a JSON object: " + path);
        } else {
            // Values that are not strings are skipped, so their ids count as having no text.
            for (auto& [k, v] : j.items())
                if (v.is_string()) t[k] = v.get<std::string>();
        }
    }
    // An empty table is kept too, so a failed load is logged once and not tried again until a
    // reset. Map references survive later inserts, which lets textIn hold one table while it loads
    // English.
    return s.tables.emplace(lang, std::move(t)).first->second;
}

std::string systemLocale() {
    if (SDL_Locale* list = SDL_GetPreferredLocales()) {
        std::string out;
        // Copied before the list is freed. Only the language of the first preference counts, not
        // its country.
        if (list[0].language) out = list[0].language;
        SDL_free(list);
        if (!out.empty()) return out;
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return {};
}

// Runs once until a reset: the setting wins if it names a known language, otherwise the system
// locale decides.
void choose() {
    auto& s = st();
    if (s.chosen) return;
    s.chosen = true;
    std::string lang = Settings::text("Language");
    if (!lang.empty() && !known(lang)) {
        Log::warning("unknown language " + lang + ", choosing from the system locale");
        lang.clear();
    }
    if (lang.empty()) lang = L10n::languageForLocale(systemLocale());
    s.language = lang;
}

void notify() {
    ui::wordsChanged();
    // Listeners may add or remove listeners; call a snapshot.
    auto copy = st().listeners;
    // With the snapshot, a listener removed during this round is still called, and one added waits
    // for the next change.
    for (auto& [id, fn] : copy) fn();
}

}  // namespace

std::string L10n::languageForLocale(std::string_view locale) {
    // The third character must end the language part: "tr_TR.UTF-8" and "TR" select Turkish, while
    // "trv" falls to English.
    if (locale.size() >= 2 && (locale[0] == 't' || locale[0] == 'T') &&
        (locale[1] == 'r' || locale[1] == 'R') &&
        (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.'))
        return "tr";
    return "en";
}

std::string L10n::text(std::string_view wordId) {
    choose();
    return textIn(st().language, wordId);
}

// Tries the language, then English, then gives back the id. An empty text counts as missing. An
// unknown language gets the id straight away, without trying English.
std::string L10n::textIn(const std::string& language, std::string_view wordId) {
    if (!known(language)) return std::string(wordId);
    const Table& t = table(language);
    auto it = t.find(wordId);
    if (it != t.end() && !it->second.empty()) return it->second;
    // English stands in for a text missing in another language.
    if (language != "en") {
        const Table& en = table("en");
        if (auto e = en.find(wordId); e != en.end() && !e->second.empty()) return e->second;
    }
    return std::string(wordId);
}

std::string L10n::format(std::string_view wordId, const std::string& arg) {
    std::string t = text(wordId);
    // Replaces the first "{0}" only, and does not look for another inside arg.
    if (size_t at = t.find("{0}"); at != std::string::npos) t.replace(at, 3, arg);
    return t;
}

// The fragment is set aside first because the query must come before it. In Turkish,
// "page?lang=en&x=1#top" keeps "x=1" and becomes "page?x=1&lang=tr#top". An empty address stays
// empty.
std::string L10n::withLanguage(const std::string& url) {
    if (url.empty()) return url;
    size_t hash = url.find('#');
    std::string base = url.substr(0, hash),
                fragment = hash == std::string::npos ? "" : url.substr(hash);
    // A lang the address carries already gives way to the game's.
    size_t q = base.find('?');
    if (q != std::string::npos) {
        std::string query = base.substr(q + 1), kept;
        size_t start = 0;
        while (start <= query.size()) {
            size_t amp = query.find('&', start);
            std::string part =
                query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            // Matches the whole name, so a parameter such as "language=1" is kept.
            if (!part.empty() && part.rfind("lang=", 0) != 0 && part != "lang")
                kept += (kept.empty() ? "" : "&") + part;
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
        base = base.substr(0, q) + (kept.empty() ? "" : "?" + kept);
    }
    return base + (base.find('?') == std::string::npos ? "?" : "&") + "lang=" + language() +
           fragment;
}

bool L10n::setLanguage(const std::string& language) {
    // Settles the first choice now, so that a later lazy choose() cannot overwrite the language
    // set here.
    choose();
    if (!known(language)) return false;
    auto& s = st();
    if (s.language == language) return true;
    s.language = language;
    // Raised before notify(), so listeners that compare versions already see the new one.
    ++s.version;
    notify();
    return true;
}

std::string L10n::language() {
    choose();
    return st().language;
}

uint64_t L10n::version() {
    choose();
    return st().version;
}

// Does not call fn for the present language; the first call comes with the next change.
int L10n::addListener(std::function<void()> fn) {
    auto& s = st();
    int id = s.nextListener++;
    s.listeners.emplace_back(id, std::move(fn));
    return id;
}

void L10n::removeListener(int id) {
    std::erase_if(st().listeners, [id](auto& p) { return p.first == id; });
}

void L10n::reset() {
    auto& s = st();
    s.chosen = false;
    s.tables.clear();
    std::string before = s.language;
    choose();
    // Raised even when the language stays the same, since the dropped tables may be read back with
    // other texts. Listeners hear only of a changed language.
    ++s.version;
    if (s.language != before) notify();
}

namespace {
// The UI's bound widgets take their texts from here.
[[maybe_unused]] const bool kWords = [] {
    // Registered during static initialisation; the lambdas reach State through st(), so nothing is
    // loaded until a text is asked for.
    ui::setWordSource({[](std::string_view id) { return L10n::text(id); }, &L10n::version,
                       [] { return L10n::language(); }});
    return true;
}();

// Nothing chosen or loaded yet; the version only grows, so caches keyed by it stay honest.
[[maybe_unused]] const bool kReset = ProcessState::onReset(ResetStage::Registries, "l10n", [] {
    auto& s = st();
    // Carried over the fresh State, whose version would start again at 1: from 5 it goes on to 6.
    // Listeners are dropped and their ids restart, so ids from before must not be used again.
    uint64_t version = s.version + 1;
    s = State{};
    s.version = version;
});
}  // namespace

namespace {
[[maybe_unused]] const bool kKeys = Settings::declare({"Language", "AssetsDir"});
}  // namespace

}  // namespace qe
