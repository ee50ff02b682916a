#pragma once

// The synthesizers behind the speech layer. The native one turns a run of text into PCM that
// the program plays itself (so a key cuts it at once); the external one is the desktop's own
// speech service, which plays by itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct NativeVoiceSettings {
    std::string voice;    // DIFONES of the speed level: an espeak-ng voice of that name, when one exists
    int speedLevel = 3;   // 1 (slow) .. 5 (fast)
    int corteFon = 0;     // CORTEFON, SOBRAFON, INTERPAL of the speed level
    int sobraFon = 0;
    int interPal = 0;
};

// Receives synthesized PCM: 16-bit signed mono samples at `sampleRate`. Returning false
// ends the synthesis at once (a key was pressed).
using PcmSink = std::function<bool(const int16_t* samples, size_t count, int sampleRate)>;

class NativeSpeechEngine {
public:
    virtual ~NativeSpeechEngine() = default;
    // 0, or an error number (the voice data is missing, say).
    virtual int start(const NativeVoiceSettings& settings) = 0;
    virtual void setParameters(const NativeVoiceSettings& settings) = 0;
    // Speaks one run of words (code page 1252), handing its PCM to `sink` as it is made.
    // False when the sink stopped it.
    virtual bool speak(std::string_view cp1252Run, const PcmSink& sink) = 0;
    virtual void close() = 0;
};

// espeak-ng with the Brazilian Portuguese voice.
std::unique_ptr<NativeSpeechEngine> makeEspeakEngine();
// An engine that makes no sound and finishes at once: tests and --speech=none/transcript,
// where the transcript shows what would have been said.
std::unique_ptr<NativeSpeechEngine> makeSilentEngine();

class ExternalSpeechEngine {
public:
    virtual ~ExternalSpeechEngine() = default;
    // voice number, speed, pitch and engine type from the settings; false when the service
    // cannot be reached.
    virtual bool start(int voice, int speed, int pitch, int type) = 0;
    // Hands the text over and returns at once.
    virtual void speak(std::string_view cp1252Text) = 0;
    virtual bool isSpeaking() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};

// speech-dispatcher, the desktop's speech service.
std::unique_ptr<ExternalSpeechEngine> makeSpeechDispatcherEngine();

}  // namespace platform
