/*
 * Moves the process between the games root and a game's folder, and settles which ".jog" file gets
 * loaded. openGame and openGameFile both enter the folder through enterGameFolder, which records
 * it in the session. They then call chooseGameFile, which may take the folder's only game, ask for
 * a name or create an empty file, and finally loadGame. chooseGameFolder and createGameFolder
 * prompt on the console with an arrow menu built from gameFolderNames. listFiles and
 * cleanOptionList turn file chooser listings into "|"-joined option lists.
 */
#include "storage/game_folders.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/field.h"
#include "console/file_chooser.h"
#include "console/key_translation.h"
#include "console/menu.h"
#include "console/speech.h"
#include "model/game.h"
#include "model/messages.h"
#include "platform/files.h"
#include "storage/game_file.h"

namespace storage {

namespace {

// Codes compared with the key that ended the field editor in createGameFolder.
constexpr int kEnter = 13;
constexpr int kEsc = 27;

void endLine(int count = 1) {
    for (int i = 0; i < count; ++i) console::write("\r\n");
}

using platform::changeDirectory;
using platform::currentDirectory;

// One key; an extended key's code is read too, so that it does not stay queued.
uint8_t readOneKey() { return console::readKey().character; }

bool hasGameExtension(std::string_view name) {
    // The test ignores case, so "casa.JOG" counts. A name shorter than four characters never
    // counts, so "a" becomes "a.jog".
    return name.size() >= 4 && base::upperCaseText(name.substr(name.size() - 4)) == ".JOG";
}

bool createEmptyFile(const std::string& systemPath) { return platform::createFileIfMissing(systemPath).has_value(); }

}  // namespace

bool enterGameFolder(model::GameSession& session, const std::string& systemPath) {
    // Returning here leaves session.folder as it was, which keeps the "nothing changed" promise.
    if (!changeDirectory(systemPath)) return false;
    // Kept as the system names it, so that it compares equal however it was reached.
    const std::string here = currentDirectory();
    // An empty answer from currentDirectory falls back to the path as it was given.
    session.folder = here.empty() ? systemPath : here;
    return true;
}

bool leaveGame(model::GameSession& session, const std::string& gamesRoot) {
    // The file is closed whether or not the root can be entered; the result reports only the
    // directory change.
    session.closeFile();
    return changeDirectory(gamesRoot).has_value();
}

bool openGame(model::GameSession& session, const std::string& gamesRoot) {
    // An empty result means the menu was given up, and chooseGameFolder has already spoken its
    // message.
    const std::string folder = chooseGameFolder(gamesRoot);
    if (folder.empty()) return false;
    if (!enterGameFolder(session, folder)) {
        model::speakMessage("ZUERCRIA", 2);
        return false;
    }
    // Starts from the session's current file name; chooseGameFile may keep it, replace it or ask
    // for one.
    std::string name = session.fileName;
    if (!chooseGameFile(name)) return false;
    return loadGame(session, name);
}

bool openGameFile(model::GameSession& session, const std::string& systemPath) {
    // A bare name is a game of the folder we are in.
    const std::string folder = base::parentPath(systemPath);
    // A bare name has an empty parent path, so the current folder is re-entered and recorded in
    // the session.
    if (!enterGameFolder(session, folder.empty() ? currentDirectory() : folder)) {
        model::speakMessage("ZUNAOEXI", 0);
        console::speakLine(" " + base::fromSystemPath(systemPath));
        return false;
    }
    std::string name = base::fromSystemPath(base::fileName(systemPath));
    if (!chooseGameFile(name)) return false;
    return loadGame(session, name);
}

std::vector<std::string> gameFolderNames(const std::string& gamesRoot) {
    std::vector<std::string> names;
    // Keeps only subfolders, skipping "." and ".."; plain files in the root are never offered.
    for (std::string& entry : base::listDirectory(gamesRoot))
        if (entry != "." && entry != ".." && base::directoryExists(base::joinPath(gamesRoot, entry)))
            names.push_back(std::move(entry));
    // The stable sort keeps the listing order for names that fileNameBefore ranks equal.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return console::fileNameBefore(base::fromSystemPath(a), base::fromSystemPath(b));
    });
    return names;
}

std::string chooseGameFolder(const std::string& gamesRoot) {
    const std::vector<std::string> folders = gameFolderNames(gamesRoot);

    console::flushKeys();
    endLine();
    model::speakMessage("ZUESCPAS", 1);
    // Room for the menu below the prompt, even at the bottom of the screen.
    endLine(7);
    // The seven line ends scroll the screen when the prompt is near the bottom, and moving back up
    // seven rows, never above row 1, leaves the menu those rows.
    console::moveCursor(console::cursorColumn(), std::max(1, console::cursorRow() - 7));

    // The menu is as wide as the longest folder name, and never narrower than 20 characters.
    size_t width = 20;
    for (const std::string& f : folders) width = std::max(width, base::fromSystemPath(f).size());
    const int row = console::cursorRow();
    console::Menu menu(console::cursorColumn(), row, int(width), 4, 26 - row);
    for (const std::string& f : folders) {
        const std::string name = base::fromSystemPath(f);
        menu.add("", name, base::namesAsWords(name));
    }
    console::flushKeys();
    const int item = menu.select();

    std::string result;
    // select answers 1-based; any value outside 1..count, as after Esc, leaves the result empty.
    // With three folders, item 2 gives folders[1].
    if (item >= 1 && item <= int(folders.size())) {
        const std::string folder = base::joinPath(gamesRoot, folders[size_t(item - 1)]);
        console::write(base::fromSystemPath(folder));
        endLine();
        result = folder;
    } else {
        model::speakMessage("ZUDESIST", 1);
    }
    return result;
}

bool chooseGameFile(std::string& name) {
    endLine();
    // Exactly one ".jog" file overrides whatever name was passed in; with none or several, the
    // name stays as given.
    if (console::FileList games; games.build("*.jog", console::kAttrArchive) == 1) name = games.entries().front().name;

    if (name.empty()) {
        model::speakMessage("ZUNOMJOG", 1);
        const int column = console::cursorColumn(), row = console::cursorRow();
        // The typed name is trimmed before use, so a name of blanks counts as empty below.
        name = std::string(base::trimBlanks(console::readFileName(10, "*.jog", true)));
        console::moveCursor(column, row);
        console::write(name);
        endLine();
    }
    if (name.empty()) {
        // Esc or Enter on an empty name gives up; a browse of the list that chose nothing
        // found no game to choose.
        const int key = console::lastFileNameKey();
        model::speakMessage(key == 27 || key == 13 ? "ZUDESIST" : "ZUNAOTEM", 1);
        return false;
    }
    // Added only after the empty check, so an empty answer never becomes ".jog".
    if (!hasGameExtension(name)) name += ".jog";

    if (base::fileExists(base::resolveExisting(name))) return true;

    model::speakMessage("ZUNAOEXI", 1);
    model::speakMessage("ZUQUERCR", 0);
    // Only 'S' or 's' goes on to create the file; any other key gives up.
    const uint8_t key = readOneKey();
    endLine();
    if (key != 'S' && key != 's') {
        model::speakMessage("ZUDESIST", 1);
        return false;
    }
    // The new file is empty, and loading it gives a new game.
    if (!createEmptyFile(base::toSystemPath(name))) {
        model::speakMessage("ZUERRCRI", 1);
        return false;
    }
    return true;
}

std::string createGameFolder(model::GameSession& session, const std::string& gamesRoot) {
    model::speakMessage("ZUDIRACR", 1);
    const int column = console::cursorColumn(), row = console::cursorRow();
    std::string name;
    // Esc gives up at once. Enter takes the typed name. Any other ending key switches to the
    // folder menu.
    const int key = console::editFieldToEdge(name, column, row, true, 120);
    if (key == kEsc) {
        endLine();
        return {};
    }
    console::moveCursor(column, row);
    console::write(name);
    endLine();

    std::string path;
    if (key != kEnter) {
        path = chooseGameFolder(gamesRoot);  // a full path
    } else {
        name = std::string(base::trimBlanks(name));
        if (!name.empty()) path = base::resolveExisting(name);
    }
    // Empty after a blank typed name or a menu that was given up.
    if (path.empty()) return {};

    // An existing folder is reused only after an 'S' or 's'; a missing one is created.
    if (base::directoryExists(path)) {
        endLine();
        model::speakMessage("ZUDIREXI", 0);
        const uint8_t answer = readOneKey();
        endLine(2);
        if (answer != 'S' && answer != 's') {
            model::speakMessage("ZUDESIST", 2);
            return {};
        }
    } else if (!platform::createFolder(path)) {
        model::speakMessage("ZUERCRIA", 0);
        return {};
    }

    if (!enterGameFolder(session, path)) {
        model::speakMessage("ZUERACED", 0);
        return {};
    }
    // Returns the session's folder rather than `path`, so it is the form the system names, as
    // recorded by enterGameFolder.
    return session.folder;
}

std::string listFiles(std::string_view mask) {
    std::string out;
    console::FileList files;
    // A count of zero or less leaves the answer empty.
    if (files.build(mask, console::kAttrArchive) > 0) {
        files.sort(0);
        for (const console::FileEntry& e : files.entries()) {
            // The bar goes only between names: two files give "a.mp3|b.mp3".
            if (!out.empty()) out += '|';
            out += e.name;
        }
    }
    return out;
}

std::string cleanOptionList(std::string_view text) {
    std::string out(text);
    while (out.starts_with('|')) out.erase(0, 1);
    while (out.ends_with('|')) out.pop_back();
    // Each pass removes one bar of a pair, so "a|||b" becomes "a||b" and then "a|b".
    for (size_t at = out.find("||"); at != std::string::npos; at = out.find("||")) out.erase(at, 1);
    return out;
}

}  // namespace storage
