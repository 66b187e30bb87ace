#pragma once
// Where widgets bound to a word id get their texts. The localization service supplies them and
// says when the language changed; without a source a word shows as its id.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qe {
class Scene;
}

namespace qe::ui {

struct WordSource {
    std::function<std::string(std::string_view wordId)> text;
    std::function<uint64_t()> version;      // changes with every language change
    std::function<std::string()> language;  // "en", "tr", …
};
void setWordSource(WordSource source);

std::string wordText(std::string_view wordId);
uint64_t wordsVersion();
// The text in capitals, for the letters of the game's languages; what has no capital stays as
// it is. With `inLanguage` (the text is one of the current language's words) as that language
// writes them (Turkish: i → İ); otherwise as English does (a text the game writes itself).
std::string upperCase(std::string_view text, bool inLanguage = true);
// Whether the text is what the word id reads in the current language.
bool isWordText(std::string_view text, std::string_view wordId);

// Puts the current language's texts into every widget bound to a word id (hidden ones too).
void applyWords(const Scene& scene);

// The language changed: the active scene's bound widgets take the new texts at once.
void wordsChanged();

}  // namespace qe::ui
