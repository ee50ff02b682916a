/*
 * Starts child processes and watches them. A Process spawns `argv` via the PATH with stdin from
 * /dev/null and stdout and stderr into one file, in the parent's environment with same-named
 * entries swapped for the extra ones. running() reaps the child without blocking and keeps its
 * exit status, so later wait, kill and destruction do nothing more to that pid. wait and
 * runCommand poll through waitFor rather than blocking in waitpid.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {
// The char pointers point into `strings`, which must outlive the result and not change; the
// trailing nullptr ends the array as exec calls require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// An inherited entry is dropped when an extra entry has the same name before '='. With HOME=/a
// inherited and HOME=/b extra, only HOME=/b remains, placed last.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}
}  // namespace

Process::Process(std::vector<std::string> argv, std::vector<std::string> environment,
                 const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open on 1, so stderr shares that file and its offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env = mergedEnvironment(environment);
    auto args = pointers(argv);
    auto envp = pointers(env);
    // A failed spawn leaves m_pid at -1, so running() is false and kill() sends nothing.
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
    if (running()) {
        kill();
        // Reaps the killed child so no zombie is left behind.
        wait(std::chrono::seconds(5));
    }
}

bool Process::running() {
    // After the status is stored the pid is already reaped, so it is not waited on again.
    if (m_pid <= 0 || m_status) return false;
    int status;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        // A child ended by SIGTERM (15) reports 143.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // A waitpid error counts as not running but stores no status, so wait() returns nullopt.
    return r == 0;
}

std::optional<int> Process::wait(std::chrono::milliseconds deadline) {
    waitFor([&] { return !running(); }, deadline);
    return m_status;
}

void Process::kill() {
    if (m_pid > 0 && !m_status) ::kill(m_pid, SIGTERM);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // The condition is tested before the clock, so even a zero deadline checks it once.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a poll step, not a wait
    }
    return true;
}

std::optional<std::string> runCommand(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment) {
    TempDir dir;
    const std::string out = dir.path + "/out";
    Process p(argv, environment, out);
    auto status = p.wait(std::chrono::seconds(30));
    // A timeout or a nonzero exit gives nullopt; the destructor then stops a child that is still
    // running.
    if (!status || *status != 0) return std::nullopt;
    return readFile(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string keysRead(const std::string& transcriptPath) {
    std::string out, line;
    std::istringstream in(readFile(transcriptPath));
    while (std::getline(in, line))
        if (line.starts_with("KEY ") || line.starts_with("TITLE ")) out += line + "\n";
    return out;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/ludomar-it-XXXXXX";
    path = mkdtemp(tmpl);
}

TempDir::~TempDir() { std::filesystem::remove_all(path); }

}  // namespace testing_support
