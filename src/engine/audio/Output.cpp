/*
 * Plays clips through SDL_mixer or, failing that, only keeps time for them. openOutput picks one
 * of the two backends, installs it in Audio and passes on the current pause; from then on Audio
 * calls it directly. Both backends count a play request before anything can make it fail, and name
 * sounds by handles that are not reused within a backend. The instance is owned by current(), so
 * closeOutput must take it out of Audio before destroying it.
 */
#include "engine/audio/Output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Time.h"

namespace qe::audio {
namespace {

class CountingBackend : public Audio::Backend {
  public:
    int plays(const std::string& clip) const {
        auto it = plays_.find(clip);
        return it == plays_.end() ? 0 : it->second;
    }

  protected:
    void count(const std::string& clip) { ++plays_[clip]; }
    // Starts at 1, which leaves 0 free to mark a mixer channel that has had no sound yet.
    int nextHandle() { return ++handles_; }

  private:
    std::map<std::string, int> plays_;
    int handles_ = 0;
};

// No device: a sound "plays" for its length in unscaled time, so isPlaying still tells the truth
// in headless runs. The global pause holds every sound where it is, as the mixer does.
class SilentBackend : public CountingBackend {
  public:
    int play(const std::string& clip, float) override {
        count(clip);
        float len = clipSeconds(clip);
        if (len <= 0) return -1;
        int h = nextHandle();
        // While paused, now() stands still at the moment of the pause, so a sound started then is
        // given its full length after resuming.
        ends_[h] = now() + len;
        return h;
    }
    void stop(int h) override { ends_.erase(h); }
    bool playing(int h) override {
        auto it = ends_.find(h);
        if (it == ends_.end()) return false;
        if (now() < it->second) return true;
        ends_.erase(it);
        return false;
    }
    void setPaused(bool p) override {
        // A repeated pause must not overwrite pausedAt_, or the time already held would be lost
        // from the shift below.
        if (p == paused_) return;
        if (p) {
            pausedAt_ = double(Time::unscaledTime());
        } else {
            // What was paused goes on from where it stood.
            double held = double(Time::unscaledTime()) - pausedAt_;
            // A sound due to end at 10 s, paused at 8 and resumed at 13, is moved to 15 and keeps
            // its 2 s left.
            for (auto& [h, end] : ends_) end += held;
        }
        paused_ = p;
    }

  private:
    double now() const { return paused_ ? pausedAt_ : double(Time::unscaledTime()); }
    std::map<int, double> ends_;
    bool paused_ = false;
    double pausedAt_ = 0;
};

class MixerBackend : public CountingBackend {
  public:
    static std::unique_ptr<MixerBackend> open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::warning(std::string("no sound: ") + SDL_GetError());
            return nullptr;
        }
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            Log::warning(std::string("no sound: ") + Mix_GetError());
            // The subsystem was started above, and no object exists yet whose destructor would
            // balance it.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        auto b = std::unique_ptr<MixerBackend>(new MixerBackend);
        b->load();
        return b;
    }
    ~MixerBackend() override {
        // Channels are halted before their chunks are freed, and the sample buffers go last, as
        // members, after this body has run.
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int play(const std::string& clip, float volume) override {
        count(clip);
        auto it = chunks_.find(clip);
        if (it == chunks_.end()) return -1;
        int ch = Mix_PlayChannel(-1, it->second, 0);
        if (ch < 0) return -1;  // every channel busy: drop the sound
        Mix_Volume(ch, int(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
        // The pause in setPaused reaches only channels playing at that time, so a sound started
        // later has to be held here.
        if (paused_) Mix_Pause(ch);
        if (size_t(ch) >= owner_.size()) owner_.resize(size_t(ch) + 1, 0);
        int h = nextHandle();
        // Overwriting the previous handle cuts its holder off: stop or playing with the old handle
        // finds no channel.
        owner_[size_t(ch)] = h;
        return h;
    }
    void stop(int h) override {
        if (int ch = channelOf(h); ch >= 0) Mix_HaltChannel(ch);
    }
    bool playing(int h) override {
        int ch = channelOf(h);
        return ch >= 0 && Mix_Playing(ch);
    }
    void setPaused(bool p) override {
        paused_ = p;
        // Every channel and the music stop where they are, and go on from there.
        if (p) {
            Mix_Pause(-1);
            Mix_PauseMusic();
        } else {
            Mix_Resume(-1);
            Mix_ResumeMusic();
        }
    }

  private:
    MixerBackend() = default;
    // A channel is reused once its sound ends; a handle only speaks for its own sound.
    int channelOf(int h) const {
        for (size_t ch = 0; ch < owner_.size(); ++ch)
            if (owner_[ch] == h) return int(ch);
        return -1;
    }
    void load() {
        int rate = 44100, channels = 2;
        Uint16 format = AUDIO_S16SYS;
        Mix_QuerySpec(&rate, &format, &channels);
        Mix_AllocateChannels(24);
        for (const std::string& name : clipNames()) {
            std::vector<float> mono = synthesize(name, rate);
            std::vector<Sint16> pcm(mono.size() * size_t(channels));
            // Each mono sample is repeated for every output channel, so with two channels sample 5
            // lands at 10 and 11. The factor 30000 keeps -1..1 within 16 bits.
            for (size_t i = 0; i < mono.size(); ++i)
                for (int c = 0; c < channels; ++c)
                    pcm[i * size_t(channels) + size_t(c)] = Sint16(mono[i] * 30000.f);
            // The chunk points into our buffer, which lives as long as the backend.
            Mix_Chunk* chunk =
                Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(pcm.data()), Uint32(pcm.size() * 2));
            if (!chunk) continue;
            // Moving the vector hands over its storage without relocating it, so the pointer in
            // the chunk stays valid.
            buffers_.push_back(std::move(pcm));
            chunks_[name] = chunk;
        }
    }
    std::map<std::string, Mix_Chunk*> chunks_;
    std::vector<std::vector<Sint16>> buffers_;
    std::vector<int> owner_;
    bool paused_ = false;
};

std::unique_ptr<CountingBackend>& current() {
    static std::unique_ptr<CountingBackend> b;
    return b;
}
bool gSilent = true;

}  // namespace

bool openOutput(bool evenOnDummyDriver) {
    // The old output goes first: a mixer backend's destructor halts all mixer channels, which a
    // new mixer output would share.
    closeOutput();
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    bool dummy = driver && std::strcmp(driver, "dummy") == 0;
    std::unique_ptr<CountingBackend> b;
    if (!dummy || evenOnDummyDriver) b = MixerBackend::open();
    gSilent = !b;
    if (!b) b = std::make_unique<SilentBackend>();
    current() = std::move(b);
    Audio::setBackend(current().get());
    Audio::setPaused(Audio::paused());
    return !gSilent;
}

void closeOutput() {
    if (!current()) return;
    // Another backend may have been installed since; only our own is removed.
    if (Audio::backend() == current().get()) Audio::setBackend(nullptr);
    current().reset();
    gSilent = true;
}

bool outputIsSilent() {
    return gSilent;
}

int clipPlays(const std::string& clip) {
    return current() ? current()->plays(clip) : 0;
}

namespace {
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Services, "audio output", [] {
        closeOutput();
        Audio::setBackend(nullptr);
        Audio::setPaused(false);
    });
}  // namespace

}  // namespace qe::audio
