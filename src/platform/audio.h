#pragma once

// Sound output: a small mixer with independent channels feeding one sink. The sink is a real
// SDL2 audio device, a capture file (the mixed output as a WAV file) or nothing; capture and
// null sinks drain as the program's clock advances, so virtual-time tests hear everything
// in order without waiting.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace platform {

// 8-bit samples are unsigned, 16-bit samples signed little-endian, channels interleaved.
struct PcmFormat {
    int sampleRate = 11025;
    int channels = 1;
    int bitsPerSample = 8;
    bool operator==(const PcmFormat&) const = default;
};

// The mixer's channels. Each is independent: clearing one leaves the others playing.
enum class AudioChannel {
    Wave,  // speech, recordings, clicks and beeps
    Tone,  // the console's tone generator
    Midi,  // MIDI notes and files
};
inline constexpr int kAudioChannelCount = 3;

// A source that renders on demand (the MIDI synthesizer): fills `frames` stereo frames at the
// mixer's rate, adding nothing when silent.
using RenderSource = std::function<void(int16_t* stereo, int frames)>;

class Mixer {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kOutputChannels = 2;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Appends a buffer to a channel's queue and returns its id (ids count up from 1). A
    // looping buffer plays until the channel is cleared. A format the mixer cannot play (rate
    // outside 4000..192000 Hz, other than 1 or 2 channels or 8 or 16 bits) returns 0 and plays
    // nothing, as does an empty looping buffer; an empty buffer otherwise finishes as soon as
    // the ones before it have. Bytes after the last whole frame are ignored.
    uint64_t queue(AudioChannel channel, std::vector<uint8_t> pcm, PcmFormat format,
                   bool loop = false);
    // Stops the channel at once and forgets its queue.
    void clear(AudioChannel channel);
    // True while the channel still has samples to play.
    bool busy(AudioChannel channel) const;
    // Buffers queued on the channel and not yet finished.
    int pendingBuffers(AudioChannel channel) const;
    // Ids of the channel's buffers that finished playing since the last call, in order.
    std::vector<uint64_t> takeFinished(AudioChannel channel);
    // Plays a channel faster or slower (1.0 is normal); the pitch follows.
    void setSpeed(AudioChannel channel, double factor);
    // A channel can also be fed by a render source instead of queued buffers. The source runs
    // under the mixer's lock (so once setSource returns, the old one is never called again)
    // and must not call back into the mixer. The speed does not apply to it.
    void setSource(AudioChannel channel, RenderSource source);

    // Mixes `frames` stereo frames into `out` (saturating). Safe to call from the audio
    // device's thread while the program's thread queues and clears.
    void render(int16_t* out, int frames);
    // Lets `frames` stereo frames pass without producing them: buffers finish and loops wrap
    // exactly as rendering would have made them. Render sources only move on as they render,
    // so they are run and their output dropped, for at most kMaxSourceAdvanceFrames a call
    // (a virtual jump of hours must not cost minutes).
    void advance(int64_t frames);
    static constexpr int64_t kMaxSourceAdvanceFrames = int64_t{kSampleRate} * 600;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Where the mixed sound goes.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    Mixer& mixer() { return m_mixer; }
    // Called from every wait: capture and null outputs render up to the clock's present.
    virtual void pump() {}
    // Ends the output (a capture file gets its final header).
    virtual void close() {}

protected:
    Mixer m_mixer;
};

// `outputName` is "sdl", "null" or "capture:FILE.wav". An SDL device that cannot open falls back
// to SDL's dummy driver (said once). `deviceName` names the SDL output device; empty or
// unknown means the default one. Fails only on an unknown output or an uncreatable capture file.
base::Expected<std::unique_ptr<AudioOutput>, std::string> openAudioOutput(
    std::string_view outputName, const std::string& deviceName = {});

// A parsed RIFF WAVE file: its PCM format and sample data.
struct WaveData {
    PcmFormat format;
    std::vector<uint8_t> pcm;
};
// Reads "RIFF", "WAVE", a PCM "fmt " chunk (8 or 16 bits, 1 or 2 channels) and the "data"
// chunk, skipping other chunks. A data chunk longer than the file is cut to what is there.
base::Expected<WaveData, std::string> parseWave(const std::vector<uint8_t>& bytes);

}  // namespace platform
