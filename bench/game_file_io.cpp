// Game file load and save: a generated maximal game (1000 places of 50 slides of 10 text
// lines of about 40 characters: about 25 MB) read into the records and written back as the
// program does, against `wc -l` of the same file, the least any reading of it can cost,
// measured in the same run. Prints the times, their ratios, and the peak memory of a load
// (in a fresh process of its own) against the file's size.
//
//   bench_game_io [--places=1000] [--slides=50] [--lines=10] [--rounds=3]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"
#include "model/game.h"
#include "storage/game_file.h"

// The environment is declared here so that posix_spawnp can hand this process's own environment to
// the child it starts.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// On Linux ru_maxrss is the peak resident size of the whole process so far, in kilobytes. It never
// goes down, so a reading taken later covers everything the process has held up to then.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The generator starts from a fixed seed, so every run builds the same game and writes the same
// file. The model is reset first so that earlier contents do not carry over.
void makeGame(model::TJogo& game, int places, int slides, int lines) {
    model::resetGeneralData(game);
    model::resetModel(game);
    uint32_t state = 2026;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    static const char* kWords[] = {"casa", "quintal", "\xE1rvore", "caminho", "porta", "janela", "rio",
                                   "pergunta", "resposta", "p\xE1ssaro", "vov\xF3", "cora\xE7\xE3o"};
    for (int p = 1; p <= places; ++p) {
        auto place = model::newPlace();
        place->nome = "Lugar " + std::to_string(p);
        place->respostaEsperada = "sim|n\xE3o";
        // This links each place to the next one and to itself, and the modulo wraps the last place
        // back to the first. For example, with places=3 and p=3 this gives "Lugar 1|Lugar 3".
        place->lugarOk = "Lugar " + std::to_string(p % places + 1) + "|Lugar " + std::to_string(p);
        // The score runs from -3 to 3. For example, p=3 gives 0 and p=7 gives -3.
        place->pontuacao = p % 7 - 3;
        for (int s = 1; s <= slides; ++s) {
            auto slide = model::newSlide();
            slide->titulo = "Slide " + std::to_string(s);
            for (int l = 0; l < lines; ++l) {
                std::string line;
                // Words are added until the line reaches 40 bytes, so a line holds 40 bytes plus
                // at most part of one word. Only the first word has no leading space.
                while (line.size() < 40)
                    line += std::string(line.empty() ? "" : " ") + kWords[next() % std::size(kWords)];
                slide->linhas.push_back(std::move(line));
            }
            place->slides[s] = std::move(slide);
        }
        place->nSlides = slides;
        game.lugares[p] = std::move(place);
    }
    game.nLugares = places;
}

// Runs a program to its end; false when it could not run or failed.
bool runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so the line count from wc does not mix into
    // this program's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A run counts only if the child exited normally with status 0. A signal or a nonzero status
    // is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child's side of the memory measurement: loads the file once and prints the peak
// resident size before and after, in kilobytes.
int loadOnly(const std::string& path) {
    long before = peakKilobytes();
    model::TJogo game;
    // If the load fails, nothing is printed, so the parent's fscanf cannot read two numbers and
    // the parent gives up.
    if (!storage::readGameFile(path, game)) return 1;
    std::printf("%ld %ld\n", before, peakKilobytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int places = 1000, slides = 50, lines = 10, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // This option is checked before the others and returns at once. It is the child mode that
        // main starts later with popen.
        if (a.starts_with("--load-only=")) return loadOnly(std::string(a.substr(12)));
        if (a.starts_with("--places=")) places = std::clamp(std::atoi(argv[i] + 9), 1, model::MAX_LUGARES);
        else if (a.starts_with("--slides=")) slides = std::clamp(std::atoi(argv[i] + 9), 1, model::MAX_SLIDES);
        else if (a.starts_with("--lines=")) lines = std::max(1, std::atoi(argv[i] + 8));
        else if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
        else {
            std::fprintf(stderr, "uso: bench_game_io [--places=1000] [--slides=50] [--lines=10] [--rounds=3]\n");
            return 2;
        }
    }

    // The process id in the folder name keeps two runs at the same time from sharing files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ludomar_bench_io_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "maximo.jog").string();
    const std::string savedPath = (folder / "gravado.jog").string();
    {
        model::TJogo game;
        makeGame(game, places, slides, lines);
        // A true result from writeFileAtomically is handled as a failure here, and the same is
        // done when the copy is saved.
        if (storage::writeFileAtomically(path, storage::writeGameText(game))) {
            std::fprintf(stderr, "n\xC3\xA3o foi poss\xC3\xADvel gravar %s\n", path.c_str());
            return 1;
        }
    }
    const double megabytes = double(std::filesystem::file_size(path)) / 1e6;

    double floor = 1e30, load = 1e30, save = 1e30, text = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        if (!runProgram({"wc", "-l", path})) {
            std::fprintf(stderr, "wc -l falhou\n");
            return 1;
        }
        floor = std::min(floor, secondsSince(start));

        // A fresh game each round means every load starts from empty records.
        model::TJogo game;
        start = Clock::now();
        if (!storage::readGameFile(path, game)) {
            std::fprintf(stderr, "o jogo gerado n\xC3\xA3o carregou\n");
            return 1;
        }
        load = std::min(load, secondsSince(start));

        // The start time is not reset after the text is built, so save covers both the text and
        // the disk write, while text covers the serialisation alone.
        start = Clock::now();
        std::string bytes = storage::writeGameText(game);
        text = std::min(text, secondsSince(start));
        if (storage::writeFileAtomically(savedPath, bytes)) return 1;
        save = std::min(save, secondsSince(start));
    }

    long before = 0, after = 0;
    {
        // readlink does not end the name with a zero byte, so one byte is kept free and the
        // terminator is set by hand. A failed read gives an empty name.
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = 0;
        // The load is measured in a new process because this process's peak already includes the
        // generated game and every round above.
        FILE* child = popen((std::string(self) + " --load-only=" + path).c_str(), "r");
        if (!child || std::fscanf(child, "%ld %ld", &before, &after) != 2) return 1;
        pclose(child);
    }
    std::filesystem::remove_all(folder);

    // The size is turned into KiB to match ru_maxrss. For example, 25 MB gives 25e6/1024 ≈ 24414
    // KiB.
    const double fileKb = megabytes * 1e6 / 1024;
    std::printf("jogo de %d lugares x %d slides x %d linhas: %.1f MB\n", places, slides, lines, megabytes);
    std::printf("wc -l (piso):          %8.1f ms\n", floor * 1e3);
    std::printf("carregar:              %8.1f ms  (%.2fx o piso)\n", load * 1e3, load / floor);
    std::printf("gravar (texto+disco):  %8.1f ms  (%.2fx o piso; s\xC3\xB3 o texto %.1f ms)\n", save * 1e3,
                save / floor, text * 1e3);
    std::printf("mem\xC3\xB3ria de pico ao carregar: %.1f MB (%.2fx o arquivo; %.2fx contando s\xC3\xB3 o que a carga "
                "acrescentou)\n",
                after / 1024.0, after / fileKb, (after - before) / fileKb);
    return 0;
}
