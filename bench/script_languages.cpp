// The script language against Lua 5.4, Python 3 and Tcl 8.6 on the six programs of
// bench/script (copied unchanged; see its README). Every program runs as a whole process, the
// best of several runs, and the start-up of an empty program of the same language is taken
// off; the time is then divided by the number of script lines the program executes
// (count_lines.py). The instructions per executed line come from callgrind on the small
// variants, an empty script's count taken off.
//
//   bench_script [--rounds=5] [--no-callgrind] [--only=p2_fib]
//   bench_script --smoke     runs each small program and checks its output against Python's

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kPrograms = LUDOMAR_BENCH_SCRIPTS;
const std::string kLudomar = LUDOMAR_BINARY;

struct Output {
    bool ok = false;
    std::string text;
};

// Runs a program to its end with its standard output in a file; the output and whether it
// ended well.
Output runCapturing(const std::vector<std::string>& args, const fs::path& folder) {
    const fs::path outFile = fs::temp_directory_path() / ("ludomar_bench_" + std::to_string(getpid()) + ".out");
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    Output out;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return out;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(outFile);
    std::stringstream s;
    s << in.rdbuf();
    out.text = s.str();
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    fs::remove(outFile);
    return out;
}

double secondsOf(const std::vector<std::string>& args, const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    if (!runCapturing(args, folder).ok) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of the runs: on a shared machine the quickest run is the one least disturbed.
double best(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

std::vector<std::string> ours(const fs::path& script) {
    // Virtual time: these programs never wait, and a batch run must not pay for waits at its end.
    return {kLudomar, "--backend=headless", "--speech=none", "--audio=null", "--virtual-time",
            "--script=" + script.string()};
}

struct Language {
    std::string name;
    std::string program;  // interpreter on the PATH
    std::string folder;   // under bench/script
    std::string extension;
};

const std::vector<Language> kPeers = {
    {"Lua 5.4", "lua5.4", "lua", ".lua"},
    {"Python 3", "python3", "py", ".py"},
    {"Tcl 8.6", "tclsh8.6", "tcl", ".tcl"},
};

bool onPath(const std::string& program) {
    return runCapturing({"sh", "-c", "command -v " + program}, fs::current_path()).ok;
}

struct Sizes {
    long pro = 0, small = 0, lua = 0, python = 0, tcl = 0;
};

std::map<std::string, Sizes> readSizes() {
    std::map<std::string, Sizes> sizes;
    std::ifstream in(kPrograms / "sizes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Sizes s;
        if (fields >> name >> s.pro >> s.small >> s.lua >> s.python >> s.tcl) sizes[name] = s;
    }
    return sizes;
}

long executedLines(const std::string& program, long size) {
    Output out = runCapturing({"python3", (kPrograms / "count_lines.py").string(), program, std::to_string(size)},
                              kPrograms);
    return out.ok ? std::atol(out.text.c_str()) : -1;
}

long peerSize(const Language& l, const Sizes& s) {
    return l.folder == "lua" ? s.lua : l.folder == "py" ? s.python : s.tcl;
}

// The loop lines of a peer at its size: the same formula as ours, at the peer's size.
double nsPerLine(double seconds, long lines) { return lines > 0 ? seconds * 1e9 / double(lines) : -1; }

std::optional<long> callgrindInstructions(const fs::path& script) {
    const fs::path out = fs::temp_directory_path() / ("ludomar_bench_" + std::to_string(getpid()) + ".cg");
    std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.string()};
    for (auto& a : ours(script)) args.push_back(a);
    if (!runCapturing(args, script.parent_path()).ok) return std::nullopt;
    std::ifstream in(out);
    std::string line;
    std::optional<long> total;
    while (std::getline(in, line))
        if (line.starts_with("summary:") || line.starts_with("totals:")) total = std::atol(line.c_str() + line.find(':') + 1);
    fs::remove(out);
    return total;
}

int smoke(const std::map<std::string, Sizes>& sizes) {
    int failures = 0;
    const bool python = onPath("python3");
    for (const auto& [name, s] : sizes) {
        Output mine = runCapturing(ours(kPrograms / "pro" / (name + "_small.pro")), kPrograms / "pro");
        std::string expected = "(python3 ausente)";
        if (python)
            expected = runCapturing({"python3", (kPrograms / "py" / (name + ".py")).string(), std::to_string(s.small)},
                                    kPrograms)
                           .text;
        const bool same = mine.ok && (!python || mine.text == expected);
        std::printf("%-14s %s  %s", name.c_str(), same ? "ok " : "ERRO", mine.text.c_str());
        if (!same) std::printf("   esperado: %s", expected.c_str());
        failures += !same;
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool callgrind = true, smokeOnly = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--smoke") smokeOnly = true;
        else if (a == "--no-callgrind") callgrind = false;
        else if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(a.c_str() + 9));
        else if (a.starts_with("--only=")) only = a.substr(7);
        else {
            std::fprintf(stderr, "uso: bench_script [--smoke] [--rounds=5] [--no-callgrind] [--only=PROGRAMA]\n");
            return 2;
        }
    }
    const auto sizes = readSizes();
    if (sizes.empty()) {
        std::fprintf(stderr, "sizes.txt n\xC3\xA3o encontrado em %s\n", kPrograms.c_str());
        return 1;
    }
    if (smokeOnly) return smoke(sizes);

    // Start-up of each language, taken off every run of it.
    const fs::path emptyPro = fs::temp_directory_path() / "ludomar_bench_vazio.pro";
    std::ofstream(emptyPro) << "; vazio\r\n";
    auto startup = [&](const std::vector<std::string>& args) {
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r) t.push_back(secondsOf(args, kPrograms));
        return best(t);
    };
    const double ourStart = startup(ours(emptyPro));
    std::map<std::string, double> peerStart;
    std::vector<Language> peers;
    for (const Language& l : kPeers) {
        if (!onPath(l.program)) {
            std::printf("%s: %s ausente, fica de fora\n", l.name.c_str(), l.program.c_str());
            continue;
        }
        peers.push_back(l);
        peerStart[l.name] = startup({l.program, (kPrograms / l.folder / ("empty" + l.extension)).string()});
    }
    std::optional<long> emptyInstructions;
    if (callgrind && onPath("valgrind")) emptyInstructions = callgrindInstructions(emptyPro);

    std::printf("\n%-14s %10s", "programa", "ludomar");
    for (const Language& l : peers) std::printf(" %12s %8s", l.name.c_str(), "raz\xC3\xA3o");
    std::printf(" %12s\n", "instr/linha");
    for (const auto& [name, s] : sizes) {
        if (!only.empty() && name != only) continue;
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r)
            t.push_back(secondsOf(ours(kPrograms / "pro" / (name + ".pro")), kPrograms / "pro"));
        const double mine = nsPerLine(best(t) - ourStart, executedLines(name, s.pro));
        std::printf("%-14s %8.1fns", name.c_str(), mine);
        for (const Language& l : peers) {
            std::vector<double> pt;
            const long size = peerSize(l, s);
            for (int r = 0; r < rounds; ++r)
                pt.push_back(secondsOf({l.program, (kPrograms / l.folder / (name + l.extension)).string(),
                                        std::to_string(size)},
                                       kPrograms));
            const double theirs = nsPerLine(best(pt) - peerStart[l.name], executedLines(name, size));
            std::printf(" %10.1fns %7.2fx", theirs, theirs > 0 ? mine / theirs : -1);
        }
        if (emptyInstructions) {
            auto total = callgrindInstructions(kPrograms / "pro" / (name + "_small.pro"));
            const long lines = executedLines(name, s.small);
            if (total && lines > 0)
                std::printf(" %12.0f", double(*total - *emptyInstructions) / double(lines));
        }
        std::printf("\n");
    }
    std::printf("\n(raz\xC3\xA3o = tempo por linha do ludomar / tempo por linha da outra linguagem; menos de 1 \xC3\xA9 mais r\xC3\xA1pido)\n");
    fs::remove(emptyPro);
    return 0;
}
