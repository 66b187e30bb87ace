#pragma once
// Texts by word identifier in the current language (English or Turkish), read from
// assets/lang/<language>.json. The language comes from the setting "Language" (--lang), else the
// system locale, else English. Labels bound to a word id follow language changes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/l10n/WordIds.h"

namespace qe {

class L10n {
  public:
    // The text of a word id in the current language; the id itself when it has no text.
    static std::string text(std::string_view wordId);
    static std::string text(WordIDs id) { return text(wordIdName(id)); }
    // The text of a word id in a given language, without switching to it.
    static std::string textIn(const std::string& language, std::string_view wordId);
    // The text of a word id with "{0}" replaced by `arg` (each language puts it where its
    // sentence needs it).
    static std::string format(std::string_view wordId, const std::string& arg);
    // An address of our pages with the current language as its `lang` query parameter, so the
    // page opens in the game's language rather than the browser's.
    static std::string withLanguage(const std::string& url);

    // "en" or "tr"; false (and nothing changes) for another language or unreadable texts.
    static bool setLanguage(const std::string& language);
    static std::string language();
    static std::vector<std::string> languages() { return {"en", "tr"}; }
    // Bumped on every language change, so bound labels can tell they are stale.
    static uint64_t version();

    // Called after every language change. Returns an id for removeListener.
    static int addListener(std::function<void()> fn);
    static void removeListener(int id);

    // Picks the language again from the setting and the locale, and drops loaded texts (the
    // assets folder may have changed).
    static void reset();
    // The language a locale name such as "tr_TR.UTF-8" or "en-GB" selects ("en" by default).
    static std::string languageForLocale(std::string_view locale);
};

}  // namespace qe
