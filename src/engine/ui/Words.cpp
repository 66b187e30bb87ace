/*
 * Looks up words through a replaceable source of callbacks and pushes changed texts into the
 * active scene's widgets. Each callback may be unset: lookup then returns the id itself and the
 * version is 0. Widgets compare the version with the one they last applied, so the source must
 * report a new version before wordsChanged is called, or texts with unchanged ids stay as they
 * are.
 */
#include "engine/ui/Words.h"

#include "engine/core/Scene.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8.h"
#include "engine/ui/Widget.h"

namespace qe::ui {

namespace {
WordSource& source() {
    static WordSource s;
    return s;
}
}  // namespace

void setWordSource(WordSource s) {
    source() = std::move(s);
}

std::string wordText(std::string_view wordId) {
    return source().text ? source().text(wordId) : std::string(wordId);
}

uint64_t wordsVersion() {
    return source().version ? source().version() : 0;
}

bool isWordText(std::string_view text, std::string_view wordId) {
    return !wordId.empty() && text == wordText(wordId);
}

std::string upperCase(std::string_view text, bool inLanguage) {
    // Turkish pairs i with İ, so "i" becomes "İ" here but "I" otherwise.
    bool turkish = inLanguage && source().language && source().language() == "tr";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += utf8::decode(text, i, cp);
        if (cp == U'i' && turkish)
            cp = U'\u0130';
        else if (cp == 0x131)
            cp = U'I';  // dotless ı
        else if ((cp >= U'a' && cp <= U'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
            cp -= 32;  // ASCII and Latin-1 (ç, ö, ü, é…)
        else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && (cp & 1))
            cp -= 1;  // Latin Extended-A, capital first in each pair (ğ, ş…)
        else if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && !(cp & 1))
            cp -= 1;  // the same, capital second
        // A broken byte was decoded as U+FFFD, so it comes out as that character.
        utf8::append(out, cp);
    }
    return out;
}

void applyWords(const Scene& scene) {
    scene.walk([](Object& o) {
        for (auto* w : o.getComponents<Widget>()) w->applyWord();
    });
}

void wordsChanged() {
    if (installed() && SceneManager::hasActive()) applyWords(SceneManager::active());
}

}  // namespace qe::ui
