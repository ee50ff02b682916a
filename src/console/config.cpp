#include "console/config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "console/ini_file.h"
#include "console/video_settings.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace console {

namespace {

constexpr std::string_view kFileName = "Ouvira.ini";
// The sizes of the buffers the family's programs have always read into, less the final NUL.
constexpr size_t kReadLimit = 49999;
constexpr size_t kDirectReadLimit = 79;
// A settings file is a few kilobytes; anything this big is not one of ours, and reading it
// at every key would stall the program.
constexpr int64_t kMaxFileBytes = 4 * 1024 * 1024;
// Each round of the "@" expansion replaces one "@\". Only a folder name that itself holds
// "@\" could make the rounds go on; past this many the rest of the value stays as it is.
constexpr int kMaxExpansionRounds = 32;

ConfigLocations& locationsState() {
    static ConfigLocations locations = defaultConfigLocations();
    return locations;
}

bool g_legacyMode = true;

std::string errorText(int error) { return base::fromUtf8(std::strerror(error)); }

std::string shown(const std::string& systemPath) { return base::fromSystemPath(systemPath); }

std::string userConfigFolder() { return platform::userFolder("XDG_CONFIG_HOME", ".config"); }

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// ---- reading ----

struct FileContents {
    enum class Status { Ok, Missing, Unreadable, Binary, TooLarge };
    Status status = Status::Missing;
    std::string bytes;
    std::string problem;  // why it could not be used, code page 1252
};

FileContents readSettingsFile(const std::string& path) {
    using Status = FileContents::Status;
    FileContents result;
    auto problem = [&](Status status, std::string why) {
        result.status = status;
        result.problem = std::move(why);
        result.bytes.clear();
        return result;
    };
    auto bytes = platform::readFile(path, kMaxFileBytes);
    if (!bytes) {
        const std::error_code ec = bytes.error();
        if (ec == std::errc::no_such_file_or_directory) return result;
        if (ec == std::errc::file_too_large)
            return problem(Status::TooLarge, base::cp1252("o arquivo passa de 4 MiB"));
        if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument)
            return problem(Status::Unreadable, base::cp1252("não é um arquivo comum"));
        return problem(Status::Unreadable, errorText(ec.value()));
    }
    result.bytes = std::move(*bytes);
    if (result.bytes.find('\0') != std::string::npos)
        return problem(Status::Binary,
                       base::cp1252("o arquivo contém bytes nulos, não é texto"));
    result.status = Status::Ok;
    return result;
}

// The raw value of a key in one file; a file we cannot use reads as empty, so the defaults
// apply, and that is said once for that file.
std::string readKey(const std::string& path, std::string_view section, std::string_view key) {
    if (path.empty()) return {};
    FileContents contents = readSettingsFile(path);
    if (contents.status == FileContents::Status::Missing) return {};
    if (contents.status != FileContents::Status::Ok) {
        base::warnOnce("config-read:" + path + ":" + contents.problem,
                       base::cp1252("Não foi possível ler a configuração em ") + shown(path) +
                           ": " + contents.problem + base::cp1252("; valem os valores padrão."));
        return {};
    }
    return IniDocument::parse(contents.bytes).get(section, key).value_or(std::string());
}

// The value from the file in use, and in legacy mode from the machine-wide file when the
// first has none.
std::string readWithFallback(std::string_view section, std::string_view key) {
    const std::string path = configFilePath();
    std::string value = readKey(path, section, key);
    const std::string& systemFile = locationsState().systemFile;
    if (value.empty() && g_legacyMode && !systemFile.empty() && !sameFile(path, systemFile))
        value = readKey(systemFile, section, key);
    return value;
}

bool isProgramFolderKey(std::string_view section, std::string_view key) {
    return base::equalsIgnoringCase(base::trimBlanks(section), "OUVIRA") &&
           base::equalsIgnoringCase(base::trimBlanks(key), "PGMOUVIRA");
}

// The "@" shorthand: "@" alone is the program folder, "@@\" the configuration folder and
// "@\" the folder PGMOUVIRA names. Any other "@" (in an e-mail address, say) is left alone.
std::string expandShorthand(std::string value, bool expandingProgramFolder) {
    std::optional<std::string> programFolder;  // PGMOUVIRA, read at most once per expansion
    for (int round = 0; round < kMaxExpansionRounds; ++round) {
        if (value == "@") return programDirectory();
        if (size_t at = value.find("@@\\"); at != std::string::npos)
            value.replace(at, 2, configDirectory());
        size_t at = value.find("@\\");
        if (at == std::string::npos) return value;
        if (!programFolder) {
            // PGMOUVIRA is the only key read during an expansion, so an "@\" met while
            // expanding PGMOUVIRA itself can only lead back to it and would repeat without
            // end. There it stands for the program folder, as an empty PGMOUVIRA does: the
            // value then reads the same whether asked for directly or through "@\".
            programFolder = expandingProgramFolder ? std::string()
                                                   : readConfig("OUVIRA", "PGMOUVIRA");
            if (programFolder->empty() || programFolder->starts_with('@'))
                programFolder = programDirectory();
        }
        value.replace(at, 1, *programFolder);
    }
    return value;
}

// ---- writing ----

bool writeFailed(const std::string& path, const std::string& why) {
    base::warnOnce("config-write:" + path + ":" + why,
                   base::cp1252("Não foi possível gravar a configuração em ") + shown(path) +
                       ": " + why);
    return false;
}

// Sets one key in one file: under an exclusive lock the file is read again (so that
// concurrent writers keep each other's keys), changed, written to a temporary file and
// renamed over the old one, so a reader sees either the old file or the new, never a part.
bool writeKeyToFile(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
    // A link stays a link: its target gets the new text, and the lock sits beside the target.
    const std::string target = platform::followLinks(path);
    const std::string name = base::fileName(target);
    std::string folder = base::parentPath(target);
    if (folder.empty()) folder = ".";

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return writeFailed(path, errorText(ec.value()));

    // The lock lives in a file of its own: the settings file is replaced at each write, and a
    // lock on the replaced file would protect nothing.
    auto lock = platform::lockFile(base::joinPath(folder, "." + name + ".lock"));
    if (!lock) return writeFailed(path, errorText(lock.error().value()));

    FileContents current = readSettingsFile(target);
    const bool existed = current.status == FileContents::Status::Ok;
    if (!existed && current.status != FileContents::Status::Missing)
        // What we could not read we could not keep: never replace it.
        return writeFailed(path, current.problem + base::cp1252("; o arquivo não foi alterado"));

    IniDocument document = IniDocument::parse(current.bytes);
    document.set(section, key, value);
    const std::string bytes = document.serialize();
    if (existed && bytes == current.bytes) return true;

    // The file keeps its permissions, and its owner when we may set it (root editing a
    // user's file).
    if (auto written = platform::writeFileAtomically(target, bytes); !written)
        return writeFailed(path, errorText(written.error().value()));
    return true;
}

}  // namespace

ConfigLocations defaultConfigLocations() {
    ConfigLocations locations;
    std::string folder = userConfigFolder();
    if (!folder.empty())
        locations.userFile = base::joinPath(base::joinPath(folder, "ouvira"), kFileName);
    locations.systemFile = base::joinPath("/etc/ouvira", kFileName);
    locations.programDir = base::executableDirectory();
    return locations;
}

void setConfigLocations(ConfigLocations locations) { locationsState() = std::move(locations); }

const ConfigLocations& configLocations() { return locationsState(); }

std::string configFilePath() {
    const ConfigLocations& locations = locationsState();
    if (!locations.userFile.empty() && base::fileExists(locations.userFile))
        return locations.userFile;
    if (!locations.systemFile.empty() && base::fileExists(locations.systemFile))
        return locations.systemFile;
    return locations.userFile;
}

std::string configDirectory() {
    std::string path = configFilePath();
    return path.empty() ? std::string() : base::fromSystemPath(base::parentPath(path));
}

std::string programDirectory() { return base::fromSystemPath(locationsState().programDir); }

bool legacyMode() { return g_legacyMode; }

void setLegacyMode(bool on) { g_legacyMode = on; }

void applyLegacySetting() {
    g_legacyMode = true;
    g_legacyMode = settingIsYes(readConfig("OUVIRA", "LEGADO"));
}

std::string readConfig(std::string_view section, std::string_view key) {
    std::string value =
        expandShorthand(readWithFallback(section, key), isProgramFolderKey(section, key));
    if (value.size() > kReadLimit) value.resize(kReadLimit);
    return value;
}

std::string readConfigOrDefault(std::string_view section, std::string_view key,
                                std::string_view defaultValue) {
    std::string value(base::trimBlanks(readConfig(section, key)));
    if (!value.empty()) return value;
    writeConfig(section, key, defaultValue);
    return std::string(defaultValue);
}

bool writeConfig(std::string_view section, std::string_view key, std::string_view value) {
    const std::string path = configFilePath();
    if (path.empty()) {
        // Without a home folder there is no place of ours to write; a file at the root of the
        // disk ("/Ouvira.ini") would be no one's.
        base::warnOnce("config-no-folder",
                       base::cp1252("Não foi possível gravar a configuração: a pasta do "
                                    "usuário não foi encontrada (defina HOME ou "
                                    "XDG_CONFIG_HOME)."));
        return false;
    }
    const bool written = writeKeyToFile(path, section, key, value);
    // The machine-wide copy is kept in step for older programs of the family. It is often not
    // ours to write (it sits under /etc): that is said, but the user's setting still counts.
    const std::string& systemFile = locationsState().systemFile;
    if (g_legacyMode && !systemFile.empty() && base::fileExists(systemFile) &&
        !sameFile(path, systemFile))
        writeKeyToFile(systemFile, section, key, value);
    return written;
}

std::string readConfigDirect(std::string_view section, std::string_view key) {
    std::string value = readKey(configFilePath(), section, key);
    if (value.size() > kDirectReadLimit) value.resize(kDirectReadLimit);
    return value;
}

}  // namespace console
