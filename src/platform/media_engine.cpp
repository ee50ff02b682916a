/*
 * Opens sound, video and MIDI files as Medium objects and gives single MIDI messages a live
 * synthesizer. openMedium accepts only regular files and makes the path absolute. It sends .mid,
 * .midi and .rmi names to a FluidSynth file player and every other name to an mpv handle that
 * renders video in software. Every FluidSynth synthesizer, whether behind a MIDI file or a
 * MidiOutput, joins one process-wide MidiBus. The bus's render callback sums all of them into the
 * mixer's MIDI channel and counts the frames that give a MIDI file its position. mpv's threads
 * only raise a flag and call the wake function, and the real work waits until the owner calls
 * poll().
 */
#include "platform/media_engine.h"

#include <fluidsynth.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "platform/sound_libraries.h"

namespace platform {

namespace {

// How long opening a file may take before we give up on it (mpv probes it on its thread).
constexpr double kOpenTimeoutSeconds = 10.0;

// True only when stat succeeds and the path is a regular file, so FIFOs, devices, directories and
// missing paths all give false.
bool isRegularFile(const std::string& systemPath) {
    struct stat st {};
    return ::stat(systemPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks only at the file name, so a dot in a directory is ignored. "song.MID" gives "mid", while
// "README" and "a." both give an empty string.
std::string lowerExtension(const std::string& systemPath) {
    const std::string name = std::filesystem::path(systemPath).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// --- MIDI: every synthesizer renders into the one source of the mixer's MIDI channel ------------

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Frames rendered while a file played: its position.
    std::atomic<int64_t> framesPlayed{0};
    // Set only while a file plays. MidiBus::render adds to framesPlayed only when this is true, so
    // a stopped file keeps its position.
    std::atomic<bool> counting{false};
    // The synth is deleted before the settings it was made from.
    ~Synth() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

// An explicit soundFont wins even when it does not exist, and makeSynth then refuses it. Otherwise
// the result is the first of three fixed system paths that is a regular file, or an empty string
// when none is.
std::string soundFontPath(const MediaSettings& settings) {
    if (!settings.soundFont.empty()) return settings.soundFont;
    for (const char* candidate : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                  "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (isRegularFile(candidate)) return candidate;
    return {};
}

void silenceFluidLog() {
    // The once_flag removes the handlers one time per process, however many synthesizers are made.
    static std::once_flag once;
    // FluidSynth writes its complaints to the terminal, which belongs to our screens; a
    // failure here shows as a failed command instead.
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// Returns null when no font is found, when settings or synth cannot be made, or when the font
// fails to load. Any part already created is freed by the Synth destructor when the shared_ptr is
// dropped.
std::shared_ptr<Synth> makeSynth(const MediaSettings& settings) {
    silenceFluidLog();
    const std::string font = soundFontPath(settings);
    if (font.empty() || !isRegularFile(font)) return nullptr;
    auto s = std::make_shared<Synth>();
    s->settings = new_fluid_settings();
    if (!s->settings) return nullptr;
    // Rendered at the mixer's rate, so each frame written in MidiBus::render is one frame of the
    // mixer's buffer.
    fluid_settings_setnum(s->settings, "synth.sample-rate", Mixer::kSampleRate);
    // The file player keeps time by the samples we render, so virtual time hears it in step.
    fluid_settings_setstr(s->settings, "player.timing-source", "sample");
    // The synth is reached both by MidiBus::render and by player and note calls that do not take
    // the bus's lock.
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 1);
    s->synth = new_fluid_synth(s->settings);
    // The 1 asks FluidSynth to reset the presets to the newly loaded font.
    if (!s->synth || fluid_synth_sfload(s->synth, font.c_str(), 1) == FLUID_FAILED) return nullptr;
    return s;
}

// One list of synthesizers shared by every MIDI file and MidiOutput. A single mixer source renders
// the sum of all of them.
class MidiBus {
public:
    // Each add reinstalls the same callback. It captures this, which stays valid because the bus
    // is never deleted.
    void add(Mixer* mixer, std::shared_ptr<Synth> synth) {
        {
            std::lock_guard lock(m_mutex);
            m_synths.push_back(std::move(synth));
        }
        // Never while holding our lock: the mixer calls the source under its own lock.
        mixer->setSource(AudioChannel::Midi, [this](int16_t* out, int frames) { render(out, frames); });
    }
    // Removes by pointer identity; a synth that is not in the list is ignored.
    void remove(const std::shared_ptr<Synth>& synth) {
        std::lock_guard lock(m_mutex);
        std::erase(m_synths, synth);
    }
    // Empties the list but leaves the mixer's callback in place, which from then on adds nothing.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_synths.clear();
    }

private:
    // Adds to out rather than overwriting it, so out must hold frames × 2 interleaved samples.
    // Each synth renders into scratch, which is then summed into out.
    void render(int16_t* out, int frames) {
        std::lock_guard lock(m_mutex);
        if (m_synths.empty() || frames <= 0) return;
        m_scratch.resize(static_cast<size_t>(frames) * 2);
        for (const auto& s : m_synths) {
            // Offsets 0 and 1 with an increment of 2 interleave left and right into the one
            // scratch buffer.
            fluid_synth_write_s16(s->synth, frames, m_scratch.data(), 0, 2, m_scratch.data(), 1, 2);
            if (s->counting) s->framesPlayed += frames;
            // Saturating sum: 30000 + 10000 gives 32767 instead of wrapping to a negative sample.
            for (size_t i = 0; i < m_scratch.size(); ++i)
                out[i] = static_cast<int16_t>(std::clamp(out[i] + m_scratch[i], -32768, 32767));
        }
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Synth>> m_synths;
    std::vector<int16_t> m_scratch;
};

// Intentionally leaked, so it is never destroyed.
MidiBus& midiBus() {
    static MidiBus* bus = new MidiBus;  // outlives every mixer that may still call it at exit
    return *bus;
}

class MidiFileMedium final : public Medium {
public:
    // The synth joins the bus at construction, before any play().
    MidiFileMedium(std::shared_ptr<Synth> synth, fluid_player_t* player, Mixer* mixer)
        : m_synth(std::move(synth)), m_player(player) {
        midiBus().add(mixer, m_synth);
    }
    // The synth leaves the bus before its player is deleted. The Synth itself goes with its last
    // shared_ptr.
    ~MidiFileMedium() override {
        midiBus().remove(m_synth);
        delete_fluid_player(m_player);
    }
    bool play() override {
        // A file that has finished restarts from its beginning instead of playing nothing.
        if (atEnd()) seekMs(0);
        if (fluid_player_play(m_player) != FLUID_OK) return false;
        m_synth->counting = true;
        m_playing = true;
        return true;
    }
    void stop() override {
        fluid_player_stop(m_player);
        m_synth->counting = false;
        // Channel -1 means every channel, so a stop leaves no note hanging.
        fluid_synth_all_notes_off(m_synth->synth, -1);
        m_playing = false;
    }
    bool playing() const override { return m_playing; }
    bool seekMs(int64_t ms) override {
        // Ticks follow the file's tempo changes; only its start is a place we can name exactly.
        if (ms != 0 || fluid_player_seek(m_player, 0) != FLUID_OK) return false;
        m_synth->framesPlayed = 0;
        return true;
    }
    // Position comes from rendered frames: 3 × kSampleRate frames gives 3000 ms.
    int64_t positionMs() override { return m_synth->framesPlayed * 1000 / Mixer::kSampleRate; }
    int64_t lengthMs() override { return 0; }
    bool hasVideo() const override { return false; }
    void setVideoOutput(int, int, VideoFrameSink) override {}
    // Reports the end once. Clearing m_playing makes later calls return false until play() runs
    // again.
    bool poll() override {
        if (!m_playing || !atEnd()) return false;
        m_playing = false;
        m_synth->counting = false;
        return true;
    }

private:
    // The player says "playing" while the last notes die away; the file ends with its ticks.
    bool atEnd() {
        // When the total is 0 or less, only the player's DONE status counts as the end.
        const int total = fluid_player_get_total_ticks(m_player);
        return fluid_player_get_status(m_player) == FLUID_PLAYER_DONE ||
               (total > 0 && fluid_player_get_current_tick(m_player) >= total);
    }

    std::shared_ptr<Synth> m_synth;
    fluid_player_t* m_player;
    bool m_playing = false;
};

// Cheap checks come first, mixer and then file header, before any synthesizer is built.
base::Expected<std::unique_ptr<Medium>, std::string> openMidiFile(const std::string& path,
                                                                  const MediaSettings& settings) {
    if (!settings.mixer) return base::unexpected(std::string("sem sa\xED" "da de som para MIDI"));
    if (!fluid_is_midifile(path.c_str())) return base::unexpected(std::string("arquivo MIDI inv\xE1lido"));
    std::shared_ptr<Synth> synth = makeSynth(settings);
    if (!synth) return base::unexpected(std::string("sintetizador MIDI indispon\xEDvel"));
    fluid_player_t* player = new_fluid_player(synth->synth);
    // Returning here drops the last reference to synth, which frees it.
    if (!player) return base::unexpected(std::string("sintetizador MIDI indispon\xEDvel"));
    if (fluid_player_add(player, path.c_str()) != FLUID_OK) {
        delete_fluid_player(player);
        return base::unexpected(std::string("arquivo MIDI inv\xE1lido"));
    }
    return std::unique_ptr<Medium>(std::make_unique<MidiFileMedium>(std::move(synth), player, settings.mixer));
}

// --- mpv -------------------------------------------------------------------------------------------

// What mpv's threads may touch: they only raise flags and call the wake function.
struct MpvSignals {
    // Set by mpv's render thread and cleared by the exchange in poll().
    std::atomic<bool> frameReady{false};
    MediaWake wake;
};

void onMpvWakeup(void* data) {
    auto* s = static_cast<MpvSignals*>(data);
    if (s->wake) s->wake();
}

void onRenderUpdate(void* data) {
    auto* s = static_cast<MpvSignals*>(data);
    s->frameReady = true;
    if (s->wake) s->wake();
}

// The constructor only stores the handle. openMpvFile must call startRenderer and then load before
// the object is used.
class MpvMedium final : public Medium {
public:
    MpvMedium(mpv_handle* handle, std::unique_ptr<MpvSignals> signals)
        : m_handle(handle), m_signals(std::move(signals)) {}
    // The render context is freed before the handle it was made from.
    ~MpvMedium() override {
        if (m_render) mpv_render_context_free(m_render);
        mpv_terminate_destroy(m_handle);
    }

    // Options set before mpv starts; an option this mpv does not know is no reason to fail.
    static void configure(mpv_handle* h, const MediaSettings& settings) {
        const std::pair<const char*, const char*> options[] = {
            {"config", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"ytdl", "no"},
            {"osc", "no"}, {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"},
            {"vo", "libmpv"}, {"hwdec", "no"}, {"osd-level", "0"},
            // A sound's cover picture is not a film: a sound never touches the window.
            {"audio-display", "no"}, {"sub-auto", "no"}, {"audio-file-auto", "no"},
            // A file that is really a list of other files or addresses plays nothing.
            {"load-unsafe-playlists", "no"}, {"access-references", "no"},
            // Otherwise the end is announced before the sound has been heard.
            {"gapless-audio", "no"},
            // At its end the medium stays open on its last frame until it is closed.
            {"keep-open", "yes"}, {"pause", "yes"}, {"idle", "yes"},
            // A machine without a sound card still plays films and ends sounds on time.
            {"audio-fallback-to-null", "yes"},
        };
        // Return codes are ignored, so an option mpv rejects is skipped and the rest still apply.
        for (auto [name, value] : options) mpv_set_option_string(h, name, value);
        // Without a sound device mpv would try every sound system again for each medium.
        if (settings.silentAudio || soundDeviceMissing()) mpv_set_option_string(h, "ao", "null");
        // Both options together let decoding and the null output run without waiting for real
        // time.
        if (settings.untimed) {
            mpv_set_option_string(h, "ao-null-untimed", "yes");
            mpv_set_option_string(h, "untimed", "yes");
        }
    }

    // Software rendering: renderFrame writes frames into a memory buffer, not a window.
    bool startRenderer() {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_render, m_handle, params) < 0) {
            m_render = nullptr;
            return false;
        }
        // The callback's pointer is m_signals, which lives exactly as long as this medium.
        mpv_render_context_set_update_callback(m_render, onRenderUpdate, m_signals.get());
        return true;
    }

    // Loads the file paused; true once mpv has recognised it.
    bool load(const std::string& path, std::string& why) {
        // Observed before loadfile, so every end-of-file change reaches poll() as an event.
        mpv_observe_property(m_handle, 0, "eof-reached", MPV_FORMAT_FLAG);
        const char* command[] = {"loadfile", path.c_str(), nullptr};
        if (mpv_command(m_handle, command) < 0) {
            why = "o arquivo n\xE3o p\xF4" "de ser aberto";
            return false;
        }
        // Example: a start at 1000 ms gives a deadline of 11000 ms. Each wait below gets only the
        // time that is left.
        const int64_t deadline = steadyMs() + static_cast<int64_t>(kOpenTimeoutSeconds * 1000);
        for (;;) {
            const int64_t left = deadline - steadyMs();
            if (left <= 0) {
                why = "o arquivo demorou demais para abrir";
                return false;
            }
            // Events other than the three tested here, such as property changes, are consumed and
            // dropped while loading.
            mpv_event* e = mpv_wait_event(m_handle, static_cast<double>(left) / 1000.0);
            if (e->event_id == MPV_EVENT_FILE_LOADED) break;
            if (e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN) {
                why = "formato desconhecido";
                return false;
            }
        }
        // A "no" value or a null string both mean there is no video track.
        char* vid = mpv_get_property_string(m_handle, "vid");
        m_hasVideo = vid && std::string(vid) != "no";
        mpv_free(vid);
        return true;
    }

    bool play() override {
        // After an end, play restarts from zero, as the MIDI medium does.
        if (m_ended) seekMs(0);
        int no = 0;
        if (mpv_set_property(m_handle, "pause", MPV_FORMAT_FLAG, &no) < 0) return false;
        m_playing = true;
        m_ended = false;
        return true;
    }
    void stop() override {
        int yes = 1;
        mpv_set_property(m_handle, "pause", MPV_FORMAT_FLAG, &yes);
        m_playing = false;
    }
    bool playing() const override { return m_playing; }
    // 1500 ms becomes "1.500000" seconds. absolute+exact seeks to that time and not to a nearby
    // keyframe.
    bool seekMs(int64_t ms) override {
        if (ms < 0) return false;
        const std::string seconds = std::to_string(static_cast<double>(ms) / 1000.0);
        const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
        if (mpv_command(m_handle, command) < 0) return false;
        m_ended = false;
        return true;
    }
    int64_t positionMs() override { return secondsProperty("time-pos"); }
    int64_t lengthMs() override { return secondsProperty("duration"); }
    bool hasVideo() const override { return m_hasVideo; }
    void setVideoOutput(int width, int height, VideoFrameSink sink) override {
        // A size outside 1..kMaxPictureSide drops the sink, so no frame buffer is allocated.
        if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) sink = nullptr;
        m_sink = std::move(sink);
        if (!m_sink) return;
        m_frame.width = width;
        m_frame.height = height;
        // Opaque black until the first frame is rendered.
        m_frame.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
        m_signals->frameReady = true;  // the frame shown now goes to the new output too
    }
    // Drains every pending event without waiting (timeout 0), then renders at most one frame.
    bool poll() override {
        bool endedNow = false;
        for (;;) {
            mpv_event* e = mpv_wait_event(m_handle, 0);
            if (e->event_id == MPV_EVENT_NONE) break;
            if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                auto* p = static_cast<mpv_event_property*>(e->data);
                if (p->format == MPV_FORMAT_FLAG && std::string_view(p->name) == "eof-reached" &&
                    *static_cast<int*>(p->data))
                    endedNow |= finish();
            } else if (e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN) {
                endedNow |= finish();
            }
        }
        // The flag is cleared before rendering, so an update that arrives meanwhile is kept for
        // the next poll.
        if (m_render && m_signals->frameReady.exchange(false)) {
            const uint64_t flags = mpv_render_context_update(m_render);
            if ((flags & MPV_RENDER_UPDATE_FRAME) && m_sink) renderFrame();
        }
        return endedNow;
    }

private:
    static int64_t steadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t secondsProperty(const char* name) {
        double seconds = 0;
        // A missing, failed, negative or NaN value reads as 0. The !(>=0) form also catches NaN.
        if (mpv_get_property(m_handle, name, MPV_FORMAT_DOUBLE, &seconds) < 0 || !(seconds >= 0)) return 0;
        // Rounds to the nearest millisecond: 2.0004 s gives 2000 and 2.0006 s gives 2001.
        return static_cast<int64_t>(seconds * 1000.0 + 0.5);
    }
    // Marks the end even while paused, so the next play restarts. Returns true only if the medium
    // was playing, so an end is reported once.
    bool finish() {
        m_ended = true;
        if (!m_playing) return false;
        m_playing = false;
        return true;
    }
    void renderFrame() {
        int size[2] = {m_frame.width, m_frame.height};
        // Four bytes per pixel with no padding, matching the width × height words of
        // m_frame.pixels.
        size_t stride = static_cast<size_t>(m_frame.width) * 4;
        int noWait = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, m_frame.pixels.data()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noWait},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(m_render, params) < 0) return;
        // bgr0 is 0x00RRGGBB in memory order; our pictures are opaque.
        for (uint32_t& p : m_frame.pixels) p |= 0xFF000000u;
        m_sink(m_frame);
    }

    mpv_handle* m_handle;
    std::unique_ptr<MpvSignals> m_signals;
    mpv_render_context* m_render = nullptr;
    bool m_hasVideo = false;
    bool m_playing = false;
    bool m_ended = false;
    VideoFrameSink m_sink;
    Picture m_frame;
};

base::Expected<std::unique_ptr<Medium>, std::string> openMpvFile(const std::string& path,
                                                                 const MediaSettings& settings, MediaWake wake) {
    // Options must be set between mpv_create and mpv_initialize, which configure's placement
    // keeps.
    mpv_handle* h = mpv_create();
    if (!h) return base::unexpected(std::string("o tocador de m\xED" "dia n\xE3o iniciou"));
    MpvMedium::configure(h, settings);
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return base::unexpected(std::string("o tocador de m\xED" "dia n\xE3o iniciou"));
    }
    auto signals = std::make_unique<MpvSignals>();
    signals->wake = std::move(wake);
    // The raw pointer stays valid while the medium owns the signals. The medium also destroys the
    // handle that calls back.
    MpvSignals* raw = signals.get();
    auto medium = std::make_unique<MpvMedium>(h, std::move(signals));
    mpv_set_wakeup_callback(h, onMpvWakeup, raw);
    // Returning here destroys the medium, and its destructor terminates the handle.
    if (!medium->startRenderer()) return base::unexpected(std::string("o tocador de m\xED" "dia n\xE3o iniciou"));
    std::string why;
    if (!medium->load(path, why)) return base::unexpected(why);
    return std::unique_ptr<Medium>(std::move(medium));
}

}  // namespace

// Case-insensitive through lowerExtension: "Track.MIDI" is a MIDI name.
bool isMidiFileName(const std::string& systemPath) {
    const std::string ext = lowerExtension(systemPath);
    return ext == "mid" || ext == "midi" || ext == "rmi";
}

base::Expected<std::unique_ptr<Medium>, std::string> openMedium(const std::string& systemPath,
                                                                const MediaSettings& settings, MediaWake wake) {
    // Checked before anything opens the file, so a FIFO or device is refused without blocking.
    if (!isRegularFile(systemPath)) return base::unexpected(std::string("arquivo n\xE3o encontrado"));
    std::error_code ec;
    // An absolute path: mpv would take "x:y" for an address.
    const std::string path = std::filesystem::absolute(systemPath, ec).string();
    if (ec) return base::unexpected(std::string("arquivo n\xE3o encontrado"));
    if (isMidiFileName(path)) return openMidiFile(path, settings);
    return openMpvFile(path, settings, std::move(wake));
}

namespace {

class FluidMidiOutput final : public MidiOutput {
public:
    FluidMidiOutput(std::shared_ptr<Synth> synth, Mixer* mixer) : m_synth(std::move(synth)) {
        midiBus().add(mixer, m_synth);
    }
    ~FluidMidiOutput() override {
        fluid_synth_all_notes_off(m_synth->synth, -1);
        midiBus().remove(m_synth);
    }
    void send(uint32_t packed) override {
        // 0x7F3C90 gives status 0x90 on channel 0, data1 60 and data2 127. Data bytes are masked
        // to 7 bits.
        const int status = packed & 0xFF, data1 = (packed >> 8) & 0x7F, data2 = (packed >> 16) & 0x7F;
        const int channel = status & 0x0F;
        fluid_synth_t* s = m_synth->synth;
        switch (status & 0xF0) {
            case 0x80: fluid_synth_noteoff(s, channel, data1); break;
            case 0x90:
                // A note-on with velocity 0 is treated as a note-off, as MIDI defines.
                if (data2 == 0)
                    fluid_synth_noteoff(s, channel, data1);
                else
                    fluid_synth_noteon(s, channel, data1, data2);
                break;
            case 0xB0: fluid_synth_cc(s, channel, data1, data2); break;
            case 0xC0: fluid_synth_program_change(s, channel, data1); break;
            // The 14-bit value takes its low 7 bits from data1 and its high 7 bits from data2.
            // Data 0x00, 0x40 gives 8192, the centre.
            case 0xE0: fluid_synth_pitch_bend(s, channel, data1 | (data2 << 7)); break;
            // Other statuses, such as aftertouch and system messages, are ignored.
            default: break;
        }
    }

private:
    std::shared_ptr<Synth> m_synth;
};

}  // namespace

// Null without a mixer or when makeSynth fails, for example with no sound font found.
std::unique_ptr<MidiOutput> MidiOutput::open(const MediaSettings& settings) {
    if (!settings.mixer) return nullptr;
    std::shared_ptr<Synth> synth = makeSynth(settings);
    if (!synth) return nullptr;
    return std::make_unique<FluidMidiOutput>(std::move(synth), settings.mixer);
}

// Existing MIDI media and outputs keep their synths but are no longer rendered into any mixer.
void detachMediaFromMixer() { midiBus().detach(); }

}  // namespace platform
