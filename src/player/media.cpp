#include "player/media.h"

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/media.h"
#include "platform/files.h"

namespace player {

namespace {

std::string g_lastResult;
// Touched only on the program's thread: the end notice comes through the console's waits.
bool g_slidePlaying = false;

// A name with a folder in it stands as written (relative to the current folder); a bare name
// is in the game folder, which is the current one while a game plays.
std::string quotedFullPath(std::string_view name) {
    std::string path(name);
    if (path.find('\\') == std::string::npos && path.find('/') == std::string::npos) {
        std::string folder = base::fromSystemPath(platform::currentDirectory());
        if (!folder.ends_with('\\')) folder += '\\';
        path = folder + path;
    }
    return "\"" + path + "\"";
}

bool isFilm(std::string_view file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = base::upperCaseText(file.substr(dot + 1));
    return ext == "MPG" || ext == "MPEG" || ext == "MP4" || ext == "AVI" || ext == "WMV";
}

}  // namespace

int mediaCommand(std::string_view command) {
    std::string reply;
    const int code = console::sendMediaCommand(command, reply);
    g_lastResult = std::move(reply);
    return code;
}

const std::string& lastMediaResult() { return g_lastResult; }

void playPlaceMedia(std::string_view file) {
    const std::string_view name = base::trimBlanks(file);
    if (name.empty()) return;
    // Without a sound the place is still played: failures are not the player's business.
    mediaCommand("open " + quotedFullPath(name) + " alias midiaLugar");
    mediaCommand("play midiaLugar");
}

void stopPlaceMedia() {
    mediaCommand("stop midiaLugar");
    mediaCommand("close midiaLugar");
}

void playSlideMedia(std::string_view file) {
    const std::string_view name = base::trimBlanks(file);
    if (name.empty()) return;
    if (mediaCommand("open " + quotedFullPath(name) + " alias midiaSlide") != 0) {
        g_slidePlaying = false;
        return;
    }
    g_slidePlaying = true;
    // Only this opening's end counts: a notice of an earlier medium may still be on its way.
    const int device = console::mediaDeviceId("midiaSlide");
    console::setMediaNotifyHook([device](int, int deviceId) {
        if (deviceId == device) g_slidePlaying = false;
    });
    if (isFilm(name)) {
        mediaCommand("window midiaSlide handle " + std::to_string(console::mediaWindowHandle()));
        mediaCommand("put midiaSlide destination");
    }
    // A medium that cannot start will never announce its end; nobody may wait for it.
    if (mediaCommand("play midiaSlide notify") != 0) g_slidePlaying = false;
}

void stopSlideMedia() {
    console::setMediaNotifyHook(nullptr);
    g_slidePlaying = false;
    mediaCommand("stop midiaSlide");
    mediaCommand("close midiaSlide");
}

bool slideMediaPlaying() { return g_slidePlaying; }

void waitForSlideMedia(bool suspendText) {
    if (suspendText) console::suspendTextPainting(true);
    while (slideMediaPlaying() && !console::keyPressed()) console::delayMs(100);
    stopSlideMedia();
    if (suspendText) console::suspendTextPainting(false);
}

}  // namespace player
