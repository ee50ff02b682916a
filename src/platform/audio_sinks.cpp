#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/audio.h"
#include "platform/sound_libraries.h"

namespace platform {

namespace {

// An output with no device behind it: the mixer moves on as the program's clock (real or
// virtual) advances, so whoever waits for a sound to end is not kept waiting.
class ClockedOutput : public AudioOutput {
public:
    ClockedOutput() : m_lastMs(base::clock().nowMs()) {}

    void pump() override {
        const int64_t now = base::clock().nowMs();
        // A clock that went back (tests reset it between cases) just counts on from there.
        if (now > m_lastMs) m_elapsedMs += now - m_lastMs;
        m_lastMs = now;
        // Counting frames from the total elapsed time keeps 44.1 frames a millisecond exact.
        const int64_t target = m_elapsedMs * Mixer::kSampleRate / 1000;
        const int64_t due = target - m_framesDone;
        m_framesDone = target;
        if (due > 0) consume(due);
    }

protected:
    virtual void consume(int64_t frames) = 0;

private:
    int64_t m_lastMs;
    int64_t m_elapsedMs = 0;
    int64_t m_framesDone = 0;
};

class NullOutput final : public ClockedOutput {
protected:
    void consume(int64_t frames) override { m_mixer.advance(frames); }
};

// Writes the mixed output as a WAV file (44100 Hz, stereo, 16 bits): the file is the
// timeline, silences included.
class CaptureOutput final : public ClockedOutput {
public:
    // One pump writes at most a minute; when the clock jumps further (a virtual wait of hours)
    // the rest passes without being written, though buffers still finish as they would have.
    static constexpr int64_t kMaxFramesPerPump = int64_t{Mixer::kSampleRate} * 60;

    explicit CaptureOutput(std::FILE* file) : m_file(file) { writeHeader(); }
    ~CaptureOutput() override { close(); }

    void close() override {
        if (!m_file) return;
        pump();
        writeHeader();
        if (std::fclose(m_file) != 0) warnWriteFailed();
        m_file = nullptr;
    }

protected:
    void consume(int64_t frames) override {
        if (!m_file) {
            m_mixer.advance(frames);
            return;
        }
        int64_t toWrite = std::min(frames, kMaxFramesPerPump);
        const int64_t room = (kMaxDataBytes - m_dataBytes) / kFrameBytes;
        if (toWrite > room) {
            warnOnce(base::cp1252("A captura de som chegou ao tamanho máximo de um arquivo WAV."));
            toWrite = room;
        }
        int64_t written = 0;
        while (written < toWrite && !m_failed) {
            const int n = static_cast<int>(std::min<int64_t>(toWrite - written, kChunkFrames));
            m_mixer.render(m_chunk.data(), n);
            if constexpr (std::endian::native == std::endian::big) {
                for (int i = 0; i < 2 * n; ++i) {
                    const auto u = static_cast<uint16_t>(m_chunk[i]);
                    m_chunk[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
                }
            }
            if (std::fwrite(m_chunk.data(), kFrameBytes, n, m_file) != static_cast<size_t>(n)) {
                warnWriteFailed();
                m_failed = true;
            }
            m_dataBytes += int64_t{n} * kFrameBytes;
            written += n;
        }
        m_mixer.advance(frames - written);
        writeHeader();
    }

private:
    static constexpr int kFrameBytes = 4;
    static constexpr int kChunkFrames = 4096;
    static constexpr int64_t kHeaderBytes = 44;
    // The RIFF size field is 32 bits and counts everything after the first 8 bytes.
    static constexpr int64_t kMaxDataBytes = (0xFFFFFFFFLL - (kHeaderBytes - 8)) / 4 * 4;

    // The header is rewritten after every pump, so that the file is valid whenever it is read
    // (and after a crash).
    void writeHeader() {
        if (!m_file || m_failed) return;
        std::array<uint8_t, kHeaderBytes> h{};
        auto put = [&h](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        auto tag = [&h](size_t at, const char* t) { std::copy_n(t, 4, h.begin() + at); };
        tag(0, "RIFF");
        put(4, static_cast<uint32_t>(m_dataBytes + kHeaderBytes - 8), 4);
        tag(8, "WAVE");
        tag(12, "fmt ");
        put(16, 16, 4);
        put(20, 1, 2);  // PCM
        put(22, Mixer::kOutputChannels, 2);
        put(24, Mixer::kSampleRate, 4);
        put(28, Mixer::kSampleRate * kFrameBytes, 4);
        put(32, kFrameBytes, 2);
        put(34, 16, 2);
        tag(36, "data");
        put(40, static_cast<uint32_t>(m_dataBytes), 4);
        if (std::fseek(m_file, 0, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), m_file) != h.size() ||
            std::fseek(m_file, 0, SEEK_END) != 0 || std::fflush(m_file) != 0) {
            warnWriteFailed();
            m_failed = true;
        }
    }

    void warnOnce(const std::string& text) { base::warnOnce("captura-som", text); }
    void warnWriteFailed() {
        warnOnce(base::cp1252("Não foi possível gravar o arquivo de captura de som."));
    }

    std::FILE* m_file;
    bool m_failed = false;
    int64_t m_dataBytes = 0;
    std::array<int16_t, 2 * kChunkFrames> m_chunk{};
};

// While it lives, whatever the sound libraries under SDL print on standard error goes
// nowhere: on a machine without a sound card ALSA writes several lines of its own for every
// device it tries, into the user's terminal. SDL's own errors come through SDL_GetError.
class QuietStandardError {
public:
    QuietStandardError() : m_saved(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (m_saved < 0) return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved;
};

// A real sound device through SDL; the device's thread pulls from the mixer.
class SdlOutput final : public AudioOutput {
public:
    ~SdlOutput() override { close(); }

    // Opens the named device, else the default one, else SDL's dummy driver (so that sounds
    // still take their time). False only when even the dummy driver fails.
    bool start(const std::string& deviceName) {
        {
            QuietStandardError quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                if (!deviceName.empty()) m_device = openDevice(findDevice(deviceName));
                if (!m_device) m_device = openDevice(nullptr);
                if (m_device) {
                    noteSoundDeviceMissing(false);
                    return true;
                }
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
        noteSoundDeviceMissing(true);
        // No sound card is normal on a server or a CI machine: say it once, not on every sound.
        base::warnOnce(
            "dispositivo-som",
            base::cp1252("Nenhum dispositivo de som pôde ser aberto; o som não será ouvido."));
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool initialized = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!initialized) return false;
        m_device = openDevice(nullptr);
        if (m_device) return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }

    void close() override {
        if (!m_device) return;
        // Closing waits for the callback to return, so the mixer is free afterwards.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static void SDLCALL fill(void* mixer, Uint8* stream, int bytes) {
        static_cast<Mixer*>(mixer)->render(reinterpret_cast<int16_t*>(stream),
                                           bytes / (Mixer::kOutputChannels * 2));
    }

    // SDL names devices in UTF-8; the configured name may come in either encoding.
    const char* findDevice(const std::string& name) {
        const std::string utf8 = base::toUtf8(name);
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* candidate = SDL_GetAudioDeviceName(i, 0);
            if (candidate && (name == candidate || utf8 == candidate)) {
                m_deviceName = candidate;
                return m_deviceName.c_str();
            }
        }
        return nullptr;
    }

    SDL_AudioDeviceID openDevice(const char* name) {
        SDL_AudioSpec want{};
        want.freq = Mixer::kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = Mixer::kOutputChannels;
        // A small device buffer: clearing a channel must be heard within it.
        want.samples = 512;
        want.callback = fill;
        want.userdata = &m_mixer;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device really takes.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (id) SDL_PauseAudioDevice(id, 0);
        return id;
    }

    SDL_AudioDeviceID m_device = 0;
    std::string m_deviceName;
};

}  // namespace

base::Expected<std::unique_ptr<AudioOutput>, std::string> openAudioOutput(
    std::string_view outputName, const std::string& deviceName) {
    constexpr std::string_view kCapture = "capture:";
    quietSoundLibraries();
    if (outputName == "null") return std::make_unique<NullOutput>();
    if (outputName == "sdl") {
        auto out = std::make_unique<SdlOutput>();
        if (out->start(deviceName)) return out;
        return std::make_unique<NullOutput>();
    }
    if (outputName.starts_with(kCapture)) {
        const std::string path(outputName.substr(kCapture.size()));
        if (path.empty())
            return base::unexpected(base::cp1252("falta o nome do arquivo de captura de som"));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return base::unexpected(
                base::cp1252("não foi possível criar o arquivo de captura de som ") +
                base::fromUtf8(path));
        return std::make_unique<CaptureOutput>(file);
    }
    return base::unexpected(base::cp1252("saída de som desconhecida: ") + base::fromUtf8(outputName));
}

}  // namespace platform
