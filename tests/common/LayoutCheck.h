#pragma once
// The layout check over the active screen at both phone sizes (720×1280 and 1080×2400), for a
// state a test reaches: every visible text fits its box, no two visible texts are drawn over
// each other, every visible button is on the screen and not under another widget.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/render/LayoutCheck.h"
#include "platform/l10n/L10n.h"

namespace quillo_test {

inline constexpr std::pair<int, int> kPhoneSizes[] = {{720, 1280}, {1080, 2400}};

// The faults of the active screen at both sizes, each line naming the state, language and size.
inline std::vector<std::string> layoutFaultsOf(const std::string& state) {
    std::vector<std::string> out;
    for (auto [w, h] : kPhoneSizes) {
        qe::Screen::set(w, h);
        for (const std::string& f : qe::render::layoutFaults(qe::SceneManager::active()))
            out.push_back(state + " (" + qe::L10n::language() + ", " + std::to_string(w) + "x" +
                          std::to_string(h) + "): " + f);
    }
    qe::Screen::set(720, 1280);
    return out;
}

inline void expectLayoutFits(const std::string& state) {
    for (const std::string& f : layoutFaultsOf(state)) ADD_FAILURE() << f;
}

}  // namespace quillo_test
