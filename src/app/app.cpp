#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/check_command.h"
#include "app/command_line.h"
#include "app/main_menu.h"
#include "app/playtest_command.h"
#include "app/script_command.h"
#include "app/settings.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/random.h"
#include "base/text.h"
#include "base/transcript.h"
#include "base/version.h"
#include "console/config.h"
#include "console/console.h"
#include "console/media.h"
#include "console/speech.h"
#include "platform/audio.h"
#include "platform/braille_display.h"
#include "platform/ending_signals.h"
#include "platform/headless_backend.h"
#include "platform/picture.h"
#include "platform/renderer.h"
#include "platform/sdl_backend.h"
#include "platform/tty_backend.h"

namespace app {

namespace {

struct Session {
    CommandLine options;
    std::unique_ptr<platform::AudioOutput> audio;
    // What the window showed when the program began to end early: widgets put the screen
    // back as the program unwinds, but the run's files keep what the user saw.
    std::optional<std::string> lastScreenText;
    std::optional<platform::Picture> lastScreenshot;
};

Session* g_session = nullptr;

void printUtf8(FILE* to, std::string_view cp1252) {
    std::string text = base::toUtf8(cp1252);
    std::fwrite(text.data(), 1, text.size(), to);
}

// Keeps what the window shows now for --screen and --screenshot.
void keepLastScreen() {
    if (!g_session || !console::consoleCreated()) return;
    const CommandLine& o = g_session->options;
    if (!o.screenFile.empty()) g_session->lastScreenText = console::screenText();
    if (platform::Renderer* renderer = console::displayBackend().renderer(); renderer && !o.screenshotFile.empty())
        g_session->lastScreenshot = renderer->snapshot();
}

// Writes what the run leaves behind: the screen file, the end of the transcript, the end of
// a sound capture. Runs once, on every way out.
void finish() {
    static bool done = false;
    if (done || !g_session) return;
    done = true;
    const CommandLine& o = g_session->options;
    if (!o.screenshotFile.empty() && console::consoleCreated()) {
        platform::Renderer* renderer = console::displayBackend().renderer();
        if (!renderer) {
            base::warn(base::cp1252("--screenshot: este modo de tela não tem imagem"));
        } else if (auto written = platform::writePng(g_session->lastScreenshot ? *g_session->lastScreenshot
                                                                               : renderer->snapshot(),
                                                     o.screenshotFile);
                   !written) {
            base::warn(written.error());
        }
    }
    if (!o.screenFile.empty() && console::consoleCreated()) {
        std::ofstream out(o.screenFile, std::ios::binary | std::ios::trunc);
        std::string text = g_session->lastScreenText ? *g_session->lastScreenText : console::screenText();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) base::warn(base::cp1252("não foi possível gravar a tela em ") + base::fromSystemPath(o.screenFile));
    }
    console::resetMedia();
    console::resetConsole();
    if (g_session->audio) g_session->audio->close();
    base::transcript::close();
}

bool displayReachable() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The display backend the command line asked for. A window that cannot open falls back to
// the terminal, said once; the terminal needs a terminal.
std::unique_ptr<platform::DisplayBackend> makeBackend(const std::string& name,
                                                      const console::VideoSettings& settings,
                                                      std::vector<platform::ScriptedKey> script) {
    if (name == "headless") {
        auto headless = std::make_unique<platform::HeadlessBackend>(std::move(script));
        platform::CellMetrics cell = platform::cellSizeFor(
            settings.charWidth, settings.charHeight, platform::kHeadlessWorkAreaWidth,
            platform::kHeadlessWorkAreaHeight);
        auto renderer = platform::Renderer::create({settings.font, cell.width, cell.height, settings.weight});
        if (renderer) headless->setRenderer(std::move(*renderer));
        else base::warn(renderer.error());
        return headless;
    }
    if (name == "sdl") {
        platform::WindowRequest request;
        request.title = base::fromSystemPath(base::executablePath());
        request.face = settings.font;
        request.cellWidth = settings.charWidth;
        request.cellHeight = settings.charHeight;
        request.weight = settings.weight;
        request.maximized = !settings.normalWindow;
        auto window = platform::SdlBackend::open(request);
        if (window) return std::move(*window);
        base::warn(window.error());
    }
    auto tty = platform::TtyBackend::open();
    if (!tty) base::warn(base::cp1252("a entrada ou a saída não é um terminal; use --backend=headless"));
    return tty;
}

// The program proper, once the console is set up: a script, a game, or the main menu. Returns
// the exit status of an end in order.
int runInConsole(const CommandLine& o, const std::string& backend) {
    prepareDataDirectory();
    if (o.scriptFile) {
        // Headless, nobody sees the screen: what the script writes goes to standard output.
        std::FILE* echo = backend == "headless" ? stdout : nullptr;
        return o.scriptFile->empty() ? runInteractiveCommand(echo) : runScriptCommand(*o.scriptFile, o.label, echo);
    }
    // Start-up moves into the games root: a game named relative to where we were started
    // must still be found.
    std::error_code ec;
    const std::string gameFile = o.gameFile.empty() ? std::string() : std::filesystem::absolute(o.gameFile, ec).string();
    ProgramState program;
    startUp(program);
    if (!gameFile.empty()) {
        // A game that cannot be played ends the program at once, without the goodbye.
        if (!playFromCommandLine(program, gameFile)) return 0;
    } else {
        mainMenu(program);
    }
    shutDown(program);
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseCommandLine(args);
    if (!parsed) {
        base::warn(parsed.error());
        return 2;
    }
    // Files named on the command line are taken from where the program was started, before
    // start-up moves into the games folder.
    std::error_code ec;
    if (const auto startFolder = std::filesystem::current_path(ec); !ec) anchorPaths(*parsed, startFolder.string());
    Session session{*parsed, nullptr, std::nullopt, std::nullopt};
    const CommandLine& o = session.options;
    if (o.help) {
        printUtf8(stdout, usageText());
        return 0;
    }
    if (o.version) {
        std::printf("Ludomar %s (compila\xC3\xA7\xC3\xA3o %s)\n", kVersion, base::kVersion);
        return 0;
    }
    // A batch command: findings on stdout, before any window, sound or speech exists.
    if (!o.checkFile.empty()) return runCheck(o.checkFile, stdout);
    if (o.playtestPlays) return runPlaytest(o.gameFile, *o.playtestPlays, o.seed, stdout);

    base::clock().setVirtual(o.virtualTime);
    if (o.now) base::clock().setWallStart(*base::parseLocalTimestamp(*o.now));
    if (o.seed) base::seedRandom(*o.seed);

    std::string backend = o.backend;
    if (backend.empty()) backend = displayReachable() ? "sdl" : "tty";

    std::vector<platform::ScriptedKey> script;
    if (!o.keysFile.empty()) {
        if (backend != "headless") {
            base::warn("--keys precisa de --backend=headless");
            return 2;
        }
        auto bytes = base::readFileBytes(o.keysFile);
        if (!bytes) {
            base::warn(base::cp1252("não foi possível ler o roteiro de teclas ") +
                       base::fromSystemPath(o.keysFile) + ": " + base::fromUtf8(bytes.error().message()));
            return 2;
        }
        auto keys = platform::parseKeyScript(*bytes);
        if (!keys) {
            base::warn(keys.error());
            return 2;
        }
        script = std::move(*keys);
    }

    if (!o.transcriptFile.empty() && !base::transcript::open(o.transcriptFile)) {
        base::warn(base::cp1252("não foi possível criar a transcrição ") +
                   base::fromSystemPath(o.transcriptFile));
        return 2;
    }

    console::ConfigLocations locations = console::defaultConfigLocations();
    if (!o.configFile.empty()) locations.userFile = o.configFile;
    if (!o.systemConfigFile.empty()) locations.systemFile = o.systemConfigFile;
    console::setConfigLocations(locations);
    // Before any key is read: the machine-wide file counts only as LEGADO says.
    console::applyLegacySetting();

    std::string audioSpec = o.audio.empty() ? (backend == "headless" ? "null" : "sdl") : o.audio;
    auto audio = platform::openAudioOutput(audioSpec, console::readConfigDirect("TRADUTOR", "SAIDADEAUDIO"));
    if (!audio) {
        base::warn(audio.error());
        return 2;
    }
    session.audio = std::move(*audio);
    g_session = &session;
    // Media follow the program's own sound: to a capture file or nowhere, they are silent.
    console::configureMedia({.silentAudio = !audioSpec.starts_with("sdl")});

    console::ConsoleSetup setup;
    setup.audio = session.audio.get();
    setup.onShutdown = keepLastScreen;
    setup.openBraille = [] { return platform::BrailleDisplay::open(); };
    setup.makeBackend = [backend, &script](const console::VideoSettings& settings) {
        return makeBackend(backend, settings, std::move(script));
    };
    console::configureConsole(std::move(setup));
    platform::watchEndingSignals();

    // Headless runs speak into the transcript unless a real synthesizer is asked for.
    std::string speechName = o.speech.empty() ? (backend == "headless" ? "transcript" : "espeak") : o.speech;
    console::SpeechSetup speech;
    if (speechName == "transcript" || speechName == "none") {
        speech.makeNative = [] { return platform::makeSilentEngine(); };
        speech.external = console::SpeechSetup::External::Never;
        speech.silent = speechName == "none";
    } else {
        speech.makeNative = [] { return platform::makeEspeakEngine(); };
        speech.makeExternal = [] { return platform::makeSpeechDispatcherEngine(); };
        speech.external = speechName == "speechd" ? console::SpeechSetup::External::Always
                          : o.speech.empty()      ? console::SpeechSetup::External::FromSettings
                                                  : console::SpeechSetup::External::Never;
    }
    console::configureSpeech(std::move(speech));

    // The one place that catches the program's early end (console::ProgramEnding): the
    // window closed, the key script ran out, SIGTERM or SIGHUP. By the time it gets here every
    // widget has put its screen back and the owners of unsaved work have saved it.
    int status = 0;
    try {
        status = runInConsole(o, backend);
    } catch (const console::ProgramEnding& ending) {
        status = ending.status();
    }
    finish();
    // A signal that came after the last wait still decides how the program ends.
    if (const int signal = platform::takeEndingSignal()) status = 128 + signal;
    return status;
}

}  // namespace app
