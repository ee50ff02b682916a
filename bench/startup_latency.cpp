// Start-up latency: from the moment the program is launched to the first sample of its
// greeting, with espeak-ng speaking into a sound output that plays into nothing, against the
// espeak-ng command line saying the same words (from its launch to the first byte of sound on
// its standard output). Both are measured as fresh processes in the same run, round after
// round, and the medians compared.
//
// Our side is this same program started again with --child: it runs the program's start-up
// (settings, speech, window, greeting) as the program does, and writes to its standard output
// the monotonic time at which it entered main() and the time at which the wave channel first
// held sound, then ends at once. The parent notes the monotonic time just before spawning,
// so both sides pay for exec and the dynamic loader.
//
//   bench_startup [--rounds=21]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "app/settings.h"
#include "base/clock.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/speech_engine.h"

extern char** environ;

namespace {

// CLOCK_MONOTONIC, which every process on the machine shares.
int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t g_mainEntryNs = 0;

void reportAndExit(int64_t firstSoundNs) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(g_mainEntryNs),
                          static_cast<long long>(firstSoundNs));
    if (::write(STDOUT_FILENO, line, static_cast<size_t>(n)) != n) _exit(3);
    _exit(0);
}

// A sound output that plays in real time into nothing; the first time the wave channel holds
// sound the child reports and ends.
class TimingOutput final : public platform::AudioOutput {
public:
    void pump() override {
        const int64_t t = monotonicNs();
        if (m_last > 0) m_mixer.advance((t - m_last) * platform::Mixer::kSampleRate / 1000000000);
        m_last = t;
        check();
    }
    void check() {
        if (m_mixer.busy(platform::AudioChannel::Wave)) reportAndExit(monotonicNs());
    }

private:
    int64_t m_last = 0;
};

TimingOutput* g_output = nullptr;

// A window that never receives a key; it looks at the sound output every time it is polled,
// since synthesis polls for keys between the pieces it hands over.
class QuietBackend final : public platform::DisplayBackend {
public:
    void poll(const platform::PollContext&, std::vector<platform::InputEvent>&) override {
        if (g_output) g_output->check();
    }
    void waitForEvents(const platform::PollContext&, int timeoutMs) override {
        base::clock().sleepMs(std::min(timeoutMs, 1));
    }
    std::string_view name() const override { return "bench"; }
};

// The program's start-up as app::run does it with --speech=espeak, up to the greeting.
int runChild(const std::string& folder) {
    console::setConfigLocations({folder + "/Ouvira.ini", folder + "/sistema.ini", ""});
    TimingOutput output;
    g_output = &output;
    console::ConsoleSetup setup;
    setup.audio = &output;
    setup.makeBackend = [](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        return std::make_unique<QuietBackend>();
    };
    console::configureConsole(std::move(setup));
    console::SpeechSetup speech;
    speech.makeNative = [] { return platform::makeEspeakEngine(); };
    speech.external = console::SpeechSetup::External::Never;
    console::configureSpeech(std::move(speech));

    app::prepareDataDirectory();
    app::ProgramState program;
    app::startUp(program);
    output.pump();
    std::fprintf(stderr, "bench_startup: the greeting made no sound\n");
    return 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Spawned {
    pid_t pid = -1;
    int out = -1;  // read end of the child's standard output
};

Spawned spawnWithPipe(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Spawned s;
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    s.out = fds[0];
    return s;
}

void reap(Spawned& s) {
    if (s.out >= 0) ::close(s.out);
    if (s.pid > 0) ::waitpid(s.pid, nullptr, 0);
}

// Our program: launch to main(), and launch to the first sample of the greeting.
bool measureOurs(const std::string& self, const std::string& folder, double& toMain, double& toSound) {
    const int64_t start = monotonicNs();
    Spawned child = spawnWithPipe({self, "--child=" + folder});
    if (child.pid < 0) return false;
    std::string text;
    char buffer[128];
    for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    reap(child);
    long long mainNs = 0, soundNs = 0;
    if (std::sscanf(text.c_str(), "%lld %lld", &mainNs, &soundNs) != 2) return false;
    toMain = double(mainNs - start) / 1e6;
    toSound = double(soundNs - start) / 1e6;
    return true;
}

// The peer: launch to the first byte, and to the first byte of sound after the 44-byte WAV
// header, on espeak-ng's standard output.
bool measurePeer(const std::string& text, double& toFirstByte, double& toFirstSample) {
    const int64_t start = monotonicNs();
    Spawned child = spawnWithPipe({ESPEAK_NG_PROGRAM, "-v", "pt-br", "--stdout", text});
    if (child.pid < 0) return false;
    constexpr size_t kWaveHeader = 44;
    size_t total = 0;
    toFirstByte = toFirstSample = -1;
    char buffer[65536];
    for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;) {
        const double t = double(monotonicNs() - start) / 1e6;
        if (total == 0) toFirstByte = t;
        total += size_t(n);
        if (total > kWaveHeader && toFirstSample < 0) toFirstSample = t;
    }
    reap(child);
    return toFirstSample >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_mainEntryNs = monotonicNs();
    int rounds = 21;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--child=")) return runChild(std::string(a.substr(8)));
        if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
    }

    // A data and settings folder of the bench's own, so the user's files are neither read nor
    // written; the children inherit it through XDG_DATA_HOME.
    char dir[] = "/tmp/ludomar-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string folder = dir;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string greeting = "Ludomar - editor de jogos educacionais";

    // One round of each first, uncounted: the data folder is seeded on the first start, and
    // both programs' files come into the page cache.
    double a = 0, b = 0;
    if (!measureOurs(self, folder, a, b) || !measurePeer(greeting, a, b)) {
        std::fprintf(stderr, "bench_startup: a warm-up round failed\n");
        return 1;
    }
    std::vector<double> oursMain, oursSound, peerByte, peerSample;
    for (int r = 0; r < rounds; ++r) {
        double toMain, toSound, toByte, toSample;
        if (!measureOurs(self, folder, toMain, toSound) || !measurePeer(greeting, toByte, toSample)) {
            std::fprintf(stderr, "bench_startup: round %d failed\n", r + 1);
            return 1;
        }
        oursMain.push_back(toMain);
        oursSound.push_back(toSound);
        peerByte.push_back(toByte);
        peerSample.push_back(toSample);
    }
    std::filesystem::remove_all(folder);

    const double ours = median(oursSound), peer = median(peerSample);
    std::printf("rounds: %d (medians, milliseconds from spawn)\n", rounds);
    std::printf("ludomar: to main()                   %8.3f\n", median(oursMain));
    std::printf("ludomar: to first greeting sample    %8.3f\n", ours);
    std::printf("espeak-ng: to first byte             %8.3f\n", median(peerByte));
    std::printf("espeak-ng: to first sample           %8.3f\n", peer);
    std::printf("ratio ours / peer:                   %8.2fx   (goal <= 1.5x)\n", ours / std::max(peer, 1e-6));
    return 0;
}
