/*
 * Reopens the consent question by writing -1, the value Loading::CheckForGDPR() takes as
 * unanswered, before the start-up scene loads and checks it.
 */
#include "frontend/UIManager.h"

#include "engine/core/Scene.h"
#include "kernel/PrefKeys.h"
#include "platform/prefs/Prefs.h"

namespace quillo::frontend {

void UIManager::describe(qe::Fields& f) {
    f.field("startupScene", startupScene);
    f.op("OnUserClickAdsSettings", [this] { OnUserClickAdsSettings(); });
}

void UIManager::OnUserClickAdsSettings() {
    qe::Prefs::setInt(kernel::pref::Npa, -1);
    qe::SceneManager::load(startupScene);
}

}  // namespace quillo::frontend
