#pragma once

// Helpers for tests that drive real processes: start one, wait for a condition with a
// deadline (never a fixed sleep), read files as they grow.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

class Process {
public:
    // Starts `argv` with extra environment entries ("NAME=value"); stdout and stderr go to
    // `outputFile` when given.
    Process(std::vector<std::string> argv, std::vector<std::string> environment = {},
            const std::string& outputFile = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    // Waits for the end; the exit status, or nullopt when the deadline passed.
    std::optional<int> wait(std::chrono::milliseconds deadline);
    void kill();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Polls `condition` every few milliseconds until it holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

// Runs a command to its end and returns what it printed (stdout), or nullopt on failure.
std::optional<std::string> runCommand(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment = {});

std::string readFile(const std::string& path);
// The KEY and TITLE lines of a transcript file; what was spoken around them is another test's.
std::string keysRead(const std::string& transcriptPath);

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
};

}  // namespace testing_support
