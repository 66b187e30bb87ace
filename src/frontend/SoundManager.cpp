/*
 * Keeps four things in step: the `muted` field, the stored preference, the audio output and the
 * two icons. start() takes the stored choice as the source, and a button press takes the flipped
 * field.
 */
#include "frontend/SoundManager.h"

#include "engine/audio/AudioSource.h"
#include "kernel/PrefKeys.h"
#include "platform/prefs/Prefs.h"

namespace quillo::frontend {

namespace pref = kernel::pref;

void SoundManager::describe(qe::Fields& f) {
    f.field("soundOnIcon", soundOnIcon);
    f.field("soundffIcon", soundffIcon);
    f.field("muted", muted);
    f.op("OnButtonPress", [this] { OnButtonPress(); });
    f.op("Load", [this] { Load(); });
    f.op("Save", [this] { Save(); });
    f.op("UpdateButtonIcon", [this] { UpdateButtonIcon(); });
}

void SoundManager::start() {
    if (!qe::Prefs::hasKey(pref::Muted)) qe::Prefs::setInt(pref::Muted, 0);
    Load();
    UpdateButtonIcon();
    // Applies the stored choice at once, so a muted player stays muted without pressing the
    // button.
    qe::Audio::setPaused(muted);
}

void SoundManager::OnButtonPress() {
    // The flip comes first because the three steps below all read the field.
    muted = !muted;
    qe::Audio::setPaused(muted);
    Save();
    UpdateButtonIcon();
}

void SoundManager::Load() {
    muted = qe::Prefs::getInt(pref::Muted, 0) == 1;
}

void SoundManager::Save() {
    qe::Prefs::setInt(pref::Muted, muted ? 1 : 0);
}

void SoundManager::UpdateButtonIcon() {
    if (soundOnIcon) soundOnIcon->setEnabled(!muted);
    if (soundffIcon) soundffIcon->setEnabled(muted);
}

}  // namespace quillo::frontend
