#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>

#include "platform/audio.h"

namespace platform {

namespace {

// A channel's place inside its front buffer is counted in units of 1/kUnitsPerFrame of a
// source frame. With 44100 × 4096 units, one output frame moves an integer-rate buffer on by
// exactly rate × 4096 units at normal speed: an 11025 Hz tone loops for hours without drift,
// and speeds keep 1/4096 of a frame of precision.
constexpr int64_t kSubSteps = 4096;
constexpr int64_t kUnitsPerFrame = int64_t{Mixer::kSampleRate} * kSubSteps;

// Rendering works in chunks small enough for a stack accumulator; the audio thread never
// allocates for it.
constexpr int kChunkFrames = 512;

constexpr double kMinSpeed = 0.05;
constexpr double kMaxSpeed = 20.0;

// Buffers are converted to 16-bit samples when queued, so the audio thread only reads
// one layout; mono stays mono to save memory.
struct Buffer {
    uint64_t id = 0;
    std::vector<int16_t> samples;
    int channels = 1;
    int rate = Mixer::kSampleRate;
    int64_t frames = 0;
    bool loop = false;
};

struct StereoSample {
    int32_t left;
    int32_t right;
};

struct Channel {
    std::deque<Buffer> queue;
    int64_t position = 0;  // in the front buffer, in units
    double speed = 1.0;
    RenderSource source;
    std::vector<uint64_t> finished;
};

bool playable(const PcmFormat& f) {
    return f.sampleRate >= 4000 && f.sampleRate <= 192000 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

std::vector<int16_t> toSamples16(const std::vector<uint8_t>& pcm, const PcmFormat& f) {
    const size_t bytesPerSample = static_cast<size_t>(f.bitsPerSample / 8);
    const size_t frameBytes = bytesPerSample * static_cast<size_t>(f.channels);
    const size_t count = pcm.size() / frameBytes * static_cast<size_t>(f.channels);
    std::vector<int16_t> out(count);
    if (f.bitsPerSample == 8) {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>((pcm[i] - 128) * 256);
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8));
    }
    return out;
}

int64_t stepFor(const Buffer& b, double speed) {
    return std::llround(static_cast<double>(b.rate) * speed * static_cast<double>(kSubSteps));
}

StereoSample frameAt(const Buffer& b, int64_t frame) {
    if (b.channels == 1) {
        int32_t s = b.samples[static_cast<size_t>(frame)];
        return {s, s};
    }
    const size_t i = static_cast<size_t>(frame) * 2;
    return {b.samples[i], b.samples[i + 1]};
}

int32_t lerp(int32_t a, int32_t b, int64_t frac) {
    return a + static_cast<int32_t>(static_cast<int64_t>(b - a) * frac / kUnitsPerFrame);
}

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

struct Mixer::State {
    mutable std::mutex mutex;
    std::array<Channel, kAudioChannelCount> channels;
    uint64_t nextId = 1;
    // Finished buffers' samples wait here to be freed on the program's thread rather than on
    // the audio thread.
    std::vector<std::vector<int16_t>> retired;
    std::array<int16_t, 2 * kChunkFrames> sourceScratch{};

    Channel& at(AudioChannel c) { return channels[static_cast<size_t>(c)]; }
    const Channel& at(AudioChannel c) const { return channels[static_cast<size_t>(c)]; }

    // Moves past every buffer the position has left behind: a loop wraps, anything else
    // finishes and hands what was left of the step on to the next buffer.
    void settle(Channel& ch) {
        while (!ch.queue.empty()) {
            Buffer& b = ch.queue.front();
            const int64_t end = b.frames * kUnitsPerFrame;
            if (ch.position < end) return;
            if (b.loop) {
                ch.position %= end;
                return;
            }
            int64_t carry = ch.position - end;
            const int oldRate = b.rate;
            ch.finished.push_back(b.id);
            retired.push_back(std::move(b.samples));
            ch.queue.pop_front();
            if (ch.queue.empty()) {
                ch.position = 0;
                return;
            }
            // The carry is at most one step, so this product stays far from overflowing.
            ch.position = carry * ch.queue.front().rate / oldRate;
        }
        ch.position = 0;
    }

    // What follows a buffer's last frame, so that joined buffers and loops interpolate across
    // the seam instead of clicking.
    static StereoSample following(const Channel& ch, StereoSample last) {
        const Buffer& b = ch.queue.front();
        if (b.loop) return frameAt(b, 0);
        if (ch.queue.size() > 1 && ch.queue[1].frames > 0) return frameAt(ch.queue[1], 0);
        return last;
    }

    void mixQueue(Channel& ch, int32_t* acc, int frames) {
        int i = 0;
        while (i < frames && !ch.queue.empty()) {
            const Buffer& b = ch.queue.front();
            const int64_t step = stepFor(b, ch.speed);
            const int64_t end = b.frames * kUnitsPerFrame;
            for (; i < frames && ch.position < end; ++i) {
                const int64_t frame = ch.position / kUnitsPerFrame;
                const int64_t frac = ch.position % kUnitsPerFrame;
                const StereoSample a = frameAt(b, frame);
                const StereoSample n =
                    frame + 1 < b.frames ? frameAt(b, frame + 1) : following(ch, a);
                acc[2 * i] += lerp(a.left, n.left, frac);
                acc[2 * i + 1] += lerp(a.right, n.right, frac);
                ch.position += step;
            }
            settle(ch);
        }
    }

    void mixSource(Channel& ch, int32_t* acc, int frames) {
        int16_t* scratch = sourceScratch.data();
        std::fill_n(scratch, 2 * frames, int16_t{0});
        ch.source(scratch, frames);
        for (int i = 0; i < 2 * frames; ++i) acc[i] += scratch[i];
    }

    void advanceQueue(Channel& ch, int64_t frames) {
        settle(ch);
        while (frames > 0 && !ch.queue.empty()) {
            const Buffer& b = ch.queue.front();
            const int64_t step = stepFor(b, ch.speed);
            const int64_t end = b.frames * kUnitsPerFrame;
            if (b.loop) {
                // 128 bits: hours of frames times a large step would overflow 64.
                const auto moved = static_cast<__int128>(frames) * step;
                ch.position = static_cast<int64_t>((ch.position + moved) % end);
                return;
            }
            const int64_t toEnd = ceilDiv(end - ch.position, step);
            if (frames < toEnd) {
                ch.position += frames * step;
                return;
            }
            ch.position += toEnd * step;
            frames -= toEnd;
            settle(ch);
        }
    }

    void freeRetired() { retired.clear(); }
};

Mixer::Mixer() : m_state(std::make_unique<State>()) {
    // Enough room that finishing buffers does not allocate on the audio thread in practice.
    m_state->retired.reserve(64);
    for (Channel& ch : m_state->channels) ch.finished.reserve(64);
}

Mixer::~Mixer() = default;

uint64_t Mixer::queue(AudioChannel channel, std::vector<uint8_t> pcm, PcmFormat format, bool loop) {
    if (!playable(format)) return 0;
    Buffer b;
    b.samples = toSamples16(pcm, format);
    b.channels = format.channels;
    b.rate = format.sampleRate;
    b.frames = static_cast<int64_t>(b.samples.size()) / format.channels;
    b.loop = loop;
    if (loop && b.frames == 0) return 0;
    pcm = {};

    std::lock_guard lock(m_state->mutex);
    m_state->freeRetired();
    b.id = m_state->nextId++;
    const uint64_t id = b.id;
    Channel& ch = m_state->at(channel);
    ch.queue.push_back(std::move(b));
    if (ch.queue.size() == 1) ch.position = 0;
    m_state->settle(ch);  // an empty buffer on an idle channel is done at once
    return id;
}

void Mixer::clear(AudioChannel channel) {
    std::deque<Buffer> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        Channel& ch = m_state->at(channel);
        dropped.swap(ch.queue);
        ch.position = 0;
        m_state->freeRetired();
    }
}

bool Mixer::busy(AudioChannel channel) const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->at(channel).queue.empty();
}

int Mixer::pendingBuffers(AudioChannel channel) const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->at(channel).queue.size());
}

std::vector<uint64_t> Mixer::takeFinished(AudioChannel channel) {
    std::lock_guard lock(m_state->mutex);
    Channel& ch = m_state->at(channel);
    std::vector<uint64_t> ids(ch.finished.begin(), ch.finished.end());
    ch.finished.clear();
    m_state->freeRetired();
    return ids;
}

void Mixer::setSpeed(AudioChannel channel, double factor) {
    if (!std::isfinite(factor) || factor <= 0) return;
    std::lock_guard lock(m_state->mutex);
    m_state->at(channel).speed = std::clamp(factor, kMinSpeed, kMaxSpeed);
}

void Mixer::setSource(AudioChannel channel, RenderSource source) {
    RenderSource old;
    std::lock_guard lock(m_state->mutex);
    old.swap(m_state->at(channel).source);
    m_state->at(channel).source = std::move(source);
    // `old` is destroyed after the lock is released, in case its owner's destructor is slow.
}

void Mixer::render(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    std::lock_guard lock(m_state->mutex);
    std::array<int32_t, 2 * kChunkFrames> acc;
    for (int done = 0; done < frames;) {
        const int n = std::min(kChunkFrames, frames - done);
        std::fill_n(acc.begin(), 2 * n, 0);
        for (Channel& ch : m_state->channels) {
            m_state->mixQueue(ch, acc.data(), n);
            if (ch.source) m_state->mixSource(ch, acc.data(), n);
        }
        int16_t* dst = out + 2 * static_cast<size_t>(done);
        for (int i = 0; i < 2 * n; ++i)
            dst[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
        done += n;
    }
}

void Mixer::advance(int64_t frames) {
    if (frames <= 0) return;
    std::lock_guard lock(m_state->mutex);
    for (Channel& ch : m_state->channels) {
        m_state->advanceQueue(ch, frames);
        if (!ch.source) continue;
        for (int64_t left = std::min(frames, kMaxSourceAdvanceFrames); left > 0;) {
            const int n = static_cast<int>(std::min<int64_t>(left, kChunkFrames));
            std::fill_n(m_state->sourceScratch.data(), 2 * n, int16_t{0});
            ch.source(m_state->sourceScratch.data(), n);
            left -= n;
        }
    }
}

}  // namespace platform
