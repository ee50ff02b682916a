/*
 * Finds the user's data folder, fills its subfolders from the shared install on first use, and
 * reads the program's folders and games server from the LUDOMAR section of the configuration. A
 * folder left blank there falls back to a subfolder of the data folder.
 */
#include "app/settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "console/config.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace app {

std::string dataDirectory() {
    const std::string data = platform::userFolder("XDG_DATA_HOME", ".local/share");
    return data.empty() ? std::string() : base::joinPath(data, "ludomar");
}

bool prepareDataDirectory() {
    const std::string data = dataDirectory();
    if (data.empty()) return false;
    const std::string share = base::shareDirectory();
    std::error_code ec;
    // A subfolder that already exists is left alone, even when it lacks files the shared copy has.
    for (const char* folder : {"jogos", "modelos", "midias", "som/ludomar"}) {
        const std::string target = base::joinPath(data, folder);
        if (base::directoryExists(target)) continue;
        const std::string seed = base::joinPath(share, folder);
        fs::create_directories(target, ec);
        // The copy is tried only when creation succeeded and the shared folder exists; without
        // one, an empty folder still counts as prepared.
        if (!ec && base::directoryExists(seed))
            fs::copy(seed, target, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
        // The first failure warns and stops, leaving the remaining subfolders unprepared.
        if (ec) {
            base::warn(base::cp1252("Não foi possível preparar a pasta ") + base::fromSystemPath(target) +
                       ": " + base::fromUtf8(ec.message()));
            return false;
        }
    }
    return true;
}

std::string withFinalSlash(std::string url) {
    // "x" becomes "x/" and "x/" stays as it is.
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

ProgramSettings readProgramSettings() {
    const std::string data = dataDirectory();
    auto folder = [&](std::string_view key, std::string_view fallback) {
        std::string value(base::trimBlanks(console::readConfig("LUDOMAR", key)));
        // A value given in the configuration is resolved as given, not joined to the data folder.
        return value.empty() ? base::joinPath(data, fallback) : base::resolveExisting(value);
    };
    ProgramSettings s;
    s.messageSoundDirectory = folder("DIRLUDOMAR", "som/ludomar");
    std::string url(base::trimBlanks(console::readConfig("LUDOMAR", "URLJOGOS")));
    s.gameServerUrl = withFinalSlash(url.empty() ? std::string(kDefaultGameServer) : url);
    s.gamesRoot = folder("DIRJOGOS", "jogos");
    s.mediaDirectory = folder("DIRMIDIAS", "midias");
    s.modelsDirectory = folder("DIRMODELOS", "modelos");
    return s;
}

}  // namespace app
