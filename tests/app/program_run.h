/*
 * Runs the built program as a child process inside a temporary folder and collects what it wrote.
 * ScratchFolder creates a unique folder under /tmp and removes it with everything in it when
 * destroyed. run() starts the program there with its settings files and XDG_DATA_HOME pointed
 * inside the folder, stdin from /dev/null, and stdout and stderr sent to files. It then polls
 * until the child exits or the deadline passes. readWhole and writeWhole move exact bytes, so CR
 * LF and code page 1252 text survive.
 */
#pragma once

// Runs the real program for the command-line tests: in a scratch folder of its own (its data
// folder and settings files too), standard output and error caught, and a deadline instead of
// trust that it ends.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The parent's environment, copied into the child's environment in run().
extern char** environ;

namespace app_test {

inline std::string readWhole(const std::filesystem::path& path) {
    // Binary mode keeps CR LF intact; a file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

struct ProgramResult {
    std::optional<int> status;  // nothing when it had to be stopped at the deadline
    std::string out, err;
};

class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp rewrites the XXXXXX in this buffer in place, and m_path copies the result.
        char name[] = "/tmp/ludomar-app-XXXXXX";
        m_path = ::mkdtemp(name);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so that only one object removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

    // Runs `ludomar` with `options` in this folder, headless by default settings of its own.
    ProgramResult run(std::vector<std::string> options,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60)) const {
        // Both settings files point into the folder, so the user's own settings are never read or
        // changed; the test's options come after them.
        std::vector<std::string> argv = {LUDOMAR_BINARY, "--config=" + (m_path / "Ouvira.ini").string(),
                                         "--system-config=" + (m_path / "sistema" / "Ouvira.ini").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> env;
        // Any inherited XDG_DATA_HOME is dropped and replaced, so the program's data folder
        // becomes "dados" inside the scratch folder.
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) env.emplace_back(*e);
        env.push_back("XDG_DATA_HOME=" + (m_path / "dados").string());

        const std::string out = (m_path / ".stdout").string(), err = (m_path / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in the scratch folder, so relative paths in the options resolve there.
        posix_spawn_file_actions_addchdir_np(&actions, m_path.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Output goes to files rather than pipes, so the child cannot block on a full pipe while
        // the parent only polls.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn does not search PATH, so args[0] must be a usable path to the binary.
        const bool spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);

        ProgramResult result;
        // A spawn failure returns an empty status and empty output, the same as a run stopped at
        // the deadline.
        if (!spawned) return result;
        const auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs; the loop checks every 5 ms.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                // -1 marks a killed child, so the status below stays empty.
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A child ended by a signal also leaves the status empty; only a normal exit records a
        // code.
        if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = readWhole(out);
        result.err = readWhole(err);
        return result;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace app_test
