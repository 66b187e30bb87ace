/*
 * Connects sources and one-shot sounds to whichever output backend is installed, and stays usable
 * without one. The pause flag is kept here as well as passed on, so it can be read back when a
 * backend arrives later.
 */
#include "engine/audio/AudioSource.h"

namespace qe {
namespace {
Audio::Backend* gBackend = nullptr;
bool gPaused = false;
}  // namespace

void Audio::setBackend(Backend* b) {
    gBackend = b;
}
Audio::Backend* Audio::backend() {
    return gBackend;
}
void Audio::setPaused(bool p) {
    gPaused = p;
    if (gBackend) gBackend->setPaused(p);
}
bool Audio::paused() {
    return gPaused;
}
int Audio::playOneShot(const std::string& clip, float volume) {
    return gBackend && !clip.empty() ? gBackend->play(clip, volume) : -1;
}

void AudioSource::describe(Fields& f) {
    f.field("clip", clip);
    f.field("mute", mute);
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::play() {
    ++plays_;
    if (gBackend && !mute && !clip.empty()) {
        // The source holds one handle, so a restart stops the earlier sound before losing track of
        // it.
        if (channel_.id >= 0) gBackend->stop(channel_.id);
        channel_.id = gBackend->play(clip, volume);
    }
}

void AudioSource::stop() {
    if (gBackend && channel_.id >= 0) gBackend->stop(channel_.id);
    channel_.id = -1;
}

bool AudioSource::isPlaying() const {
    return gBackend && channel_.id >= 0 && gBackend->playing(channel_.id);
}

}  // namespace qe
