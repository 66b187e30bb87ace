// Every word id the game's screens bind has its own English and Turkish text, so no screen shows
// an id, or English in Turkish.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/ProcessFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Template.h"
#include "engine/physics/World.h"
#include "engine/ui/Widget.h"
#include "platform/l10n/L10n.h"
#include "scenes/Scenes.h"

using namespace qe;

namespace {

// Gathers the ids from the four kinds of widget that carry one. The set keeps an id once per
// scene, however many widgets share it. A new kind of widget with a word id needs its own line
// here, or its words go unchecked.
std::set<std::string> boundWords(const Scene& s) {
    std::set<std::string> words;
    s.walk([&](Object& o) {
        for (auto* l : o.getComponents<Label>()) words.insert(l->wordId);
        for (auto* b : o.getComponents<Button>()) words.insert(b->captionWordId);
        for (auto* t : o.getComponents<TextInput>()) words.insert(t->placeholderWordId);
        for (auto* t : o.getComponents<Toggle>()) words.insert(t->captionWordId);
    });
    // Widgets without a bound word have an empty id, which is no word to look up.
    words.erase("");
    return words;
}

// The texts file of a language, as written.
const nlohmann::json& texts(const std::string& language) {
    // Each file is parsed once and kept. References into a std::map stay valid when another
    // language is added, so callers may hold the result.
    static std::map<std::string, nlohmann::json> loaded;
    auto it = loaded.find(language);
    if (it == loaded.end()) {
        std::ifstream in(QUILLO_SOURCE_DIR "/assets/lang/" + language + ".json");
        // With exceptions off, a missing or malformed file gives a discarded value that contains
        // nothing, so the test reports each word instead of throwing.
        it = loaded.emplace(language, nlohmann::json::parse(in, nullptr, false)).first;
    }
    return it->second;
}

using ScreenWords = quillo_test::ProcessFixture;

TEST_F(ScreenWords, EveryBoundWordHasItsOwnTextInBothLanguages) {
    size_t checked = 0;
    for (auto& entry : quillo::scenes::kScenes) {
        SCOPED_TRACE(std::string(entry.name));
        Scene scene(std::string(entry.name), quillo::scenes::buildIndexOf(entry.name));
        entry.build(scene);
        for (const std::string& id : boundWords(scene)) {
            // Asks the file itself, because textIn() answers with the id when a text is missing.
            EXPECT_TRUE(texts("en").contains(id)) << "no English text for " << id;
            EXPECT_TRUE(texts("tr").contains(id)) << "no Turkish text for " << id;
            EXPECT_NE(L10n::textIn("tr", id), L10n::textIn("en", id)) << "untranslated: " << id;
            ++checked;
        }
    }
    // Without a lower bound, scenes that built no widgets would pass with nothing checked.
    EXPECT_GT(checked, 20u);
}

}  // namespace
