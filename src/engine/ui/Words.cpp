#include "engine/ui/Words.h"

#include "engine/core/Scene.h"
#include "engine/ui/UiSystem.h"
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

void applyWords(const Scene& scene) {
    scene.walk([](Object& o) {
        for (auto* w : o.getComponents<Widget>()) w->applyWord();
    });
}

void wordsChanged() {
    if (installed() && SceneManager::hasActive()) applyWords(SceneManager::active());
}

}  // namespace qe::ui
