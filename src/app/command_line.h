#pragma once

// The program's command line: an optional game to play and the options that let tests and
// batch runs drive the real program headless.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace app {

struct CommandLine {
    std::string backend;     // "sdl", "tty", "headless"; empty: sdl with a display, else tty
    std::string speech;      // "espeak", "speechd", "transcript", "none"; empty: the default
    std::string audio;       // "sdl", "null", "capture:FILE.wav"; empty: the default
    std::string keysFile;
    std::string transcriptFile;
    std::string screenFile;
    std::string screenshotFile;
    std::string configFile;
    std::string systemConfigFile;
    bool virtualTime = false;
    std::optional<std::string> now;  // as given; checked when parsed
    std::optional<uint64_t> seed;
    bool help = false;
    bool version = false;
    std::string checkFile;   // --check=FILE: check the game or script and print findings, nothing else
    // --script=FILE runs the script and ends; --script alone (an empty name) is the
    // interactive line.
    std::optional<std::string> scriptFile;
    std::string label;       // --label=L: where --script=FILE starts
    std::optional<int> playtestPlays;  // --playtest=N: play the game N times unattended and report
    std::string gameFile;    // the one optional argument
};

// Parses argv; a message (code page 1252, Portuguese) for anything it does not understand.
base::Expected<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args);

// Makes the files the options name (--keys, --transcript, --screen, --screenshot, --config,
// --system-config, --audio=capture:) absolute against `startFolder`, the folder the program
// was started in: start-up moves into the games folder, and each file must still be where
// the user meant it. Names already absolute, and empty ones, stay as they are.
void anchorPaths(CommandLine& cl, const std::string& startFolder);

// The text of --help, code page 1252.
std::string usageText();

}  // namespace app
