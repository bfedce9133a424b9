/*
 * Plays the show's music through SDL. startPlayerSound builds an SdlSound, whose open starts the
 * audio subsystem, opens the device, attaches the queue to the PC as its recorder and only then
 * lets the device run. From there SDL's thread calls play, which asks soundAim where the sound
 * should stand and has the stream fill the buffer from the queued writes. A failure on the way
 * becomes the line in silence, and the destructor undoes whatever was started.
 */
#include "frontend/sound_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "frontend/opl_write_queue.h"
#include "frontend/sound_stream.h"
#include "render/opl_synthesizer.h"

namespace frontend {

namespace {

using Clock = LiveRun::Clock;

// Read from the same steady clock as the run, so that the aim can compare it with the run's start.
int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// At 48 kHz, 480 samples give 10 ms.
double milliseconds(int64_t samples) {
    return samples * 1000.0 / render::soundSampleRate;
}

// ALSA's library writes its complaints of a machine without a sound card straight to
// standard error, several lines of them, where the player promises one. They go nowhere
// while the device is looked for; the show's thread has not started, so nothing else is lost.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        // Flushed before the switch, so that text already buffered still reaches the real standard
        // error.
        std::fflush(stderr);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
        // Standard error now holds its own duplicate, so this descriptor is no longer needed.
        if (nowhere >= 0) close(nowhere);
    }
    ~QuietStandardError() {
        // Without a saved copy the constructor redirected nothing, so there is nothing to restore.
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

class SdlSound : public PlayerSound {
public:
    SdlSound(pc::VirtualPc& pc, LiveRun& live, const SoundOptions& options)
        : pc_(pc), live_(live), stream_(queue_, options.volumePercent), report_(options.report) {}

    // Empty when the device plays, otherwise why not.
    std::string open(unsigned bufferFrames) {
        // Lives until open returns, so each way out of it restores standard error.
        const QuietStandardError quiet;
        // The player handles Ctrl-C itself; SDL's audio would otherwise take SIGINT for its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
        // Tells the destructor to shut the subsystem down, even when a later step here fails.
        started_ = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        // The dummy driver takes the samples and plays them nowhere.
        if (driver && std::string(driver) == "dummy") return "SDL has only its dummy audio driver";
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(render::soundSampleRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = render::soundChannels;
        wanted.samples = static_cast<Uint16>(bufferFrames);
        wanted.callback = &SdlSound::callback;
        // SDL keeps this pointer for the callback, so the object must stay at its address while
        // the device is open.
        wanted.userdata = this;
        // SDL converts to whatever the device takes: the stream's rate stays 48 kHz.
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) return SDL_GetError();
        // SDL opens a device paused. The recorder is in place before the next line starts the
        // callbacks.
        pc_.setOplRecorder(&queue_);
        SDL_PauseAudioDevice(device_, 0);
        return {};
    }

    ~SdlSound() override {
        // Closing comes first: once it returns, the callback no longer runs, so the stream's tally
        // and position can be read below without a lock. The recorder is detached before queue_ is
        // destroyed, which leaves the PC no pointer to it.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        pc_.setOplRecorder(nullptr);
        if (device_ != 0 && report_) printReport();
        if (const uint64_t lost = queue_.writesLost())
            std::fprintf(stderr, "retrace: the sound fell behind and left out %llu of the card's writes\n",
                         static_cast<unsigned long long>(lost));
    }

private:
    static void callback(void* self, Uint8* bytes, int length) {
        // SDL gives the length in bytes, while the stream counts frames, each one 16-bit sample
        // per channel.
        static_cast<SdlSound*>(self)->play(reinterpret_cast<int16_t*>(bytes),
                                           static_cast<size_t>(length) / (sizeof(int16_t) * render::soundChannels));
    }

    void play(int16_t* out, size_t frames) {
        const int64_t now = nanosecondsNow();
        stream_.fill(out, frames, soundAim(live_.pace(), now));
        // The time spent filling goes into the tally, where the longest one is kept for the
        // report.
        stream_.noteFillTime(nanosecondsNow() - now);
    }

    void printReport() const {
        const SoundTally& tally = stream_.tally();
        std::fprintf(stderr,
                     "retrace: sound: %.1f s in %llu buffers; off the picture by %+.2f ms at the end (+: behind), "
                     "%+.2f ms at most after the first second; %llu buffers corrected, %llu held for the show; the "
                     "longest took %.2f ms\n",
                     milliseconds(stream_.position()) / 1000.0, static_cast<unsigned long long>(tally.buffers),
                     milliseconds(tally.lastError), milliseconds(tally.largestError),
                     static_cast<unsigned long long>(tally.corrected), static_cast<unsigned long long>(tally.held),
                     tally.longestFill / 1e6);
    }

    pc::VirtualPc& pc_;
    LiveRun& live_;
    OplWriteQueue queue_;
    SoundStream stream_;
    const bool report_;
    bool started_ = false;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<PlayerSound> startPlayerSound(pc::VirtualPc& pc, LiveRun& live, const SoundOptions& options,
                                              std::string& silence) {
    // Silence by choice leaves the silence line untouched; only a failed open sets it.
    if (!options.showHasMusic || options.mute) return nullptr;
    auto sound = std::make_unique<SdlSound>(pc, live, options);
    const std::string problem = sound->open(options.bufferFrames);
    if (problem.empty()) return sound;
    silence = noSoundLine(problem);
    // The half-opened sound is destroyed on return, and its destructor releases what open had
    // started.
    return nullptr;
}

}  // namespace frontend
