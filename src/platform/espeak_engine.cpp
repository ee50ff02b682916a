// The native synthesizer on espeak-ng. espeak keeps its state in globals, so one engine runs
// at a time, always on the caller's thread: synchronous mode hands every chunk of PCM to our
// callback before espeak_ng_Synthesize returns, and the speech layer queues it for playing.
//
// espeak is loaded once and stays loaded until the program ends: espeak_ng_Terminate hangs
// when it is called a second time in a process (espeak-ng 1.51, after a second Initialize),
// and a speed change closes and starts the engine again. Starting again only chooses the voice
// and the parameters afresh.

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text.h"
#include "platform/speech_engine.h"

namespace platform {

namespace {

// The Brazilian voice, used when the configuration names no voice espeak knows.
constexpr const char* kDefaultVoice = "pt-br";
// Chunks of about 50 ms: small enough that a key cuts speech within one chunk.
constexpr int kChunkMs = 50;

// Words per minute of the speed levels 1..5; level 3 is espeak's own default rate.
constexpr std::array<int, 5> kLevelRateWpm = {130, 155, 175, 210, 260};
constexpr int kDefaultPitch = 50;

// What the synth callback works for during one synthesis. espeak's callback has no context
// argument of its own (the user data travels only inside events), and there is one espeak per
// process, so the synthesis in progress is kept here.
struct Synthesis {
    const PcmSink* sink = nullptr;  // none: the output is thrown away
    int sampleRate = 0;
    bool stopped = false;
};
Synthesis* g_synthesis = nullptr;
bool g_espeakLoaded = false;

int synthCallback(short* samples, int count, espeak_EVENT*) {
    Synthesis* s = g_synthesis;
    if (s == nullptr || s->sink == nullptr) return 0;
    if (s->stopped) return 1;
    if (samples != nullptr && count > 0 &&
        !(*s->sink)(reinterpret_cast<const int16_t*>(samples), static_cast<size_t>(count), s->sampleRate)) {
        // Returning 1 ends the synthesis at once.
        s->stopped = true;
        return 1;
    }
    return 0;
}

// The speed level's settings in espeak's terms. CORTEFON, SOBRAFON and INTERPAL were tuning
// values of a diphone synthesizer; they keep their sense here, and 0 leaves each at espeak's
// default:
// - CORTEFON (shorter phonemes) speeds the level's rate up or down by that many percent,
//   -30..+50;
// - SOBRAFON (pitch) moves espeak's base pitch, 50, by that much, within 0..99;
// - INTERPAL (pause between words) adds that many tens of milliseconds between words, 0..20.
struct EspeakParameters {
    int rateWpm;
    int pitch;
    int wordGap;
};

EspeakParameters espeakParameters(const NativeVoiceSettings& settings) {
    int level = std::clamp(settings.speedLevel, 1, 5);
    int percent = std::clamp(settings.corteFon, -30, 50);
    int rate = kLevelRateWpm[level - 1] * (100 + percent) / 100;
    return {std::clamp(rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM),
            std::clamp(kDefaultPitch + settings.sobraFon, 0, 99),
            std::clamp(settings.interPal, 0, 20)};
}

// espeak reports a voice it cannot load (an MBROLA voice whose database is not installed, say)
// on standard error, which would scribble over the terminal backend's screen. We fall back to
// the Brazilian voice instead, so while a configured voice is tried its report goes nowhere.
class StderrSilenced {
public:
    StderrSilenced() {
        std::fflush(stderr);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        m_saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (m_saved >= 0) ::dup2(null, 2);
        ::close(null);
    }
    ~StderrSilenced() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    StderrSilenced(const StderrSilenced&) = delete;
    StderrSilenced& operator=(const StderrSilenced&) = delete;

private:
    int m_saved = -1;
};

class EspeakEngine final : public NativeSpeechEngine {
public:
    ~EspeakEngine() override { close(); }

    int start(const NativeVoiceSettings& settings) override {
        close();
        if (espeak_ng_STATUS status = loadEspeak(); status != ENS_OK) return static_cast<int>(status);
        // Without the Brazilian voice's data there is nothing to speak with.
        if (espeak_ng_STATUS status = selectVoice(settings.voice); status != ENS_OK)
            return static_cast<int>(status);
        applyParameters(settings);
        m_started = true;
        return 0;
    }

    void setParameters(const NativeVoiceSettings& settings) override {
        if (!m_started) return;
        if (settings.voice != m_requestedVoice) selectVoice(settings.voice);
        applyParameters(settings);
    }

    bool speak(std::string_view cp1252Run, const PcmSink& sink) override {
        if (!m_started) return true;
        std::string text = base::toUtf8(cp1252Run);
        Synthesis synthesis{&sink, m_sampleRate, false};
        // No espeakENDPAUSE: the speech layer makes its own pauses after punctuation.
        synthesize(text, synthesis);
        if (synthesis.stopped) {
            // An aborted synthesis leaves a phoneme behind that would start the next one;
            // speaking a blank into nowhere clears it.
            Synthesis discard;
            synthesize(" ", discard);
        }
        return !synthesis.stopped;
    }

    void close() override {
        m_started = false;
        m_requestedVoice.clear();
    }

private:
    static espeak_ng_STATUS loadEspeak() {
        if (g_espeakLoaded) return ENS_OK;
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kChunkMs, nullptr);
        if (status != ENS_OK) return status;
        espeak_SetSynthCallback(synthCallback);
        g_espeakLoaded = true;
        return ENS_OK;
    }

    // The voice the configuration names when espeak has one of that name, otherwise the
    // Brazilian voice. An MBROLA voice changes the sample rate, so it is read afresh.
    espeak_ng_STATUS selectVoice(const std::string& cp1252Name) {
        m_requestedVoice = cp1252Name;
        espeak_ng_STATUS status = ENS_VOICE_NOT_FOUND;
        if (!cp1252Name.empty()) {
            StderrSilenced quiet;
            status = espeak_ng_SetVoiceByName(base::toUtf8(cp1252Name).c_str());
        }
        if (status != ENS_OK) status = espeak_ng_SetVoiceByName(kDefaultVoice);
        m_sampleRate = espeak_ng_GetSampleRate();
        return status;
    }

    void applyParameters(const NativeVoiceSettings& settings) {
        EspeakParameters p = espeakParameters(settings);
        espeak_ng_SetParameter(espeakRATE, p.rateWpm, 0);
        espeak_ng_SetParameter(espeakPITCH, p.pitch, 0);
        espeak_ng_SetParameter(espeakWORDGAP, p.wordGap, 0);
    }

    static void synthesize(const std::string& utf8, Synthesis& synthesis) {
        g_synthesis = &synthesis;
        espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                             nullptr, nullptr);
        g_synthesis = nullptr;
    }

    bool m_started = false;
    int m_sampleRate = 22050;
    std::string m_requestedVoice;
};

}  // namespace

std::unique_ptr<NativeSpeechEngine> makeEspeakEngine() { return std::make_unique<EspeakEngine>(); }

}  // namespace platform
