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
    std::function<uint64_t()> version;  // changes with every language change
};
void setWordSource(WordSource source);

std::string wordText(std::string_view wordId);
uint64_t wordsVersion();

// Puts the current language's texts into every widget bound to a word id (hidden ones too).
void applyWords(const Scene& scene);

// The language changed: the active scene's bound widgets take the new texts at once.
void wordsChanged();

}  // namespace qe::ui
