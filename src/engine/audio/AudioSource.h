#pragma once
// An audio source plays one clip from the start. Clips are made at start-up by name
// ("bounce", "hoop", "combo", "loss", "click"); the global pause silences everything.
#include <string>

#include "engine/core/Component.h"

namespace qe {

class AudioSource : public ComponentT<AudioSource> {
  public:
    static constexpr const char* kTypeName = "AudioSource";
    std::string clip;
    float volume = 1;
    bool mute = false;
    bool playOnAwake = false;

    void describe(Fields& f) override;
    void awake() override;
    void play();
    void stop();
    bool isPlaying() const;
    int plays() const { return plays_; }  // for tests and the inspector

  private:
    // A copy of a source (an instantiated object) starts silent: it must not stop or query the
    // original's sound.
    struct Channel {
        int id = -1;
        Channel() = default;
        Channel(const Channel&) {}
        Channel& operator=(const Channel&) { return *this; }
    };
    int plays_ = 0;
    Channel channel_;
};

class Audio {
  public:
    // The output backend (SDL_mixer) installs these; without one, play() only counts.
    struct Backend {
        virtual ~Backend() = default;
        virtual int play(const std::string& clip, float volume) = 0;  // channel or -1
        virtual void stop(int channel) = 0;
        virtual bool playing(int channel) = 0;
        virtual void setPaused(bool paused) = 0;
    };
    static void setBackend(Backend* b);
    static Backend* backend();
    // The global pause: every sound stops where it is and resumes when unpaused; sounds started
    // while paused wait with the rest.
    static void setPaused(bool paused);
    static bool paused();
    // Plays a clip once on no particular source (button clicks); -1 without output.
    static int playOneShot(const std::string& clip, float volume = 1);
};

}  // namespace qe
