// Feeds arbitrary text to the script language as a script file: the scanner, the structure
// check and, when the check passes, the run, in a headless console whose key script is empty.
// Then the first line runs again at the interactive line. Runs are bounded by a line budget;
// a script that waits for a key ends the console, which ends the case. Files the script writes
// land in a scratch folder that is the current folder while the case runs (only then: the
// fuzzer reads and writes its corpus by names relative to the folder it was started in).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "base/clock.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "platform/audio.h"
#include "platform/headless_backend.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/ovscript.h"

namespace {

struct ConsoleClosed {};

// Enough for loops to go round many times, few enough for a case to end in a blink.
constexpr int64_t kLineBudget = 4000;

std::unique_ptr<platform::AudioOutput> g_audio;
std::filesystem::path g_scratch;

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    char folder[] = "/tmp/ludomar-fuzz-script-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    g_scratch = folder;
    // No user settings, no sound device, no waiting in real time.
    std::ofstream(g_scratch / "Ouvira.ini") << "[TRADUTOR]\n";
    console::setConfigLocations({(g_scratch / "Ouvira.ini").string(), (g_scratch / "none" / "Ouvira.ini").string(),
                                 g_scratch.string()});
    base::clock().setVirtual(true);
    g_audio = std::move(*platform::openAudioOutput("null"));
}

// The case runs in the scratch folder and the fuzzer gets its own folder back.
class InScratch {
public:
    InScratch() : m_before(std::filesystem::current_path()) { std::filesystem::current_path(g_scratch); }
    ~InScratch() { std::filesystem::current_path(m_before); }

private:
    std::filesystem::path m_before;
};

void freshConsole() {
    console::resetSpeech();
    console::resetConsole();
    console::ConsoleSetup setup;
    setup.audio = g_audio.get();
    setup.makeBackend = [](const console::VideoSettings&) { return std::make_unique<platform::HeadlessBackend>(); };
    // Reading a key with none left would end the program: end the case instead.
    setup.onShutdown = [] { throw ConsoleClosed{}; };
    console::configureConsole(std::move(setup));
    console::speechStartup();
    console::speechInit(0, ".");
}

}  // namespace

// A crash found while the case runs in the scratch folder is still written where the fuzzer
// was started, unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> strings;
    static std::vector<char*> args;
    for (int i = 0; i < *argc; ++i) {
        if (std::string_view((*argv)[i]).starts_with("-artifact_prefix=")) return 0;
        strings.emplace_back((*argv)[i]);
    }
    strings.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
    for (auto& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(strings.size());
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const InScratch scratch;
    try {
        freshConsole();
        script::scriptReset();
        script::setLineBudget(kLineBudget);
        const int index = script::loadScriptText("fuzz.pro", text);
        script::runLoadedSlot(index, {}, true, nullptr);
        script::setLineBudget(kLineBudget);
        script::executeInteractiveLine(text.substr(0, text.find('\n')));
    } catch (const ConsoleClosed&) {
    }
    script::scriptReset();
    return 0;
}
