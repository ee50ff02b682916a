// The native engine of --speech=none and --speech=transcript: it says nothing and is done at
// once, so that tests and transcripts run at the speed of the program, not of speech.

#include "platform/speech_engine.h"

namespace platform {

namespace {

class SilentEngine final : public NativeSpeechEngine {
public:
    int start(const NativeVoiceSettings&) override { return 0; }
    void setParameters(const NativeVoiceSettings&) override {}
    bool speak(std::string_view, const PcmSink&) override { return true; }
    void close() override {}
};

}  // namespace

std::unique_ptr<NativeSpeechEngine> makeSilentEngine() { return std::make_unique<SilentEngine>(); }

}  // namespace platform
