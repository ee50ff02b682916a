/*
 * Runs the interactive program's life: startUp greets, loads and shows the logo and moves the
 * session to the games root; mainMenu loops over the top-level choice until Esc; shutDown says
 * goodbye and closes speech and the console. The ProgramState passed to each carries the settings
 * read at start-up and the session all of them act on. playFromCommandLine skips the menu and
 * plays one given file.
 */
#include "app/main_menu.h"

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/menu.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "model/messages.h"
#include "player/play.h"
#include "storage/game_file.h"
#include "storage/game_folders.h"

namespace app {

namespace {

constexpr int kLogoMargin = 20;

// The logo sits at the top right, kLogoMargin pixels from the right edge and from the top: in an
// 800-pixel-wide window a 200-pixel logo starts at column 580, row 20.
void showLogo() {
    const platform::Picture* logo = console::picture();
    // No picture loaded, nothing to show, so a missing logo file only leaves the corner empty.
    if (!logo) return;
    console::showPicture(console::windowPixelWidth() - logo->width - kLogoMargin, kLogoMargin);
}

// The choices whose work comes with later parts of the program answer with a refusal for now.
void notYetAvailable() { console::playBeep(); }

}  // namespace

void startUp(ProgramState& program) {
    program.settings = readProgramSettings();
    console::speechStartup();
    console::speechInit(0, program.settings.messageSoundDirectory);

    console::clearWindow();
    console::setWindowTitle(kWindowTitle);
    console::setBackColor(1);
    console::flushKeys();

    if (console::loadPicture(base::fromSystemPath(base::joinPath(program.settings.gamesRoot, "ludomar_logo.bmp"))))
        showLogo();

    model::speakMessage("ZUINIC", 0);
    console::write(" - ");
    model::speakMessage("ZUVERSAO", 0);
    console::speakLine(kVersion);
    console::setBackColor(0);
    console::write("\r\n");

    program.session.currentPlace = 0;

    // A failed move to the games root is only reported, naming the folder, and start-up goes on.
    if (!storage::leaveGame(program.session, program.settings.gamesRoot)) {
        model::speakMessage("ZUDIRNAO", 2);
        console::speakLine(base::fromSystemPath(program.settings.gamesRoot));
        model::speakMessage("ZUDIRATU", 2);
    }
}

void mainMenu(ProgramState& program) {
    for (;;) {
        console::clearLinesFrom(2);
        showLogo();
        console::moveCursor(1, 4);
        // The answer is either Esc (27), a letter typed at once, or 0, which opens the menu to
        // pick from.
        uint8_t choice = model::askMessage("ZUJOGCRIB", 0, 1);
        if (choice == 27) return;
        if (choice == 0) {
            console::Menu menu(console::cursorColumn(), console::cursorRow(), 12, 5, 4);
            for (const char* code : {"ZUJOGAR", "ZUCRIAR", "ZUEDITAR", "ZUBAIXAR"}) model::menuAddMessage(menu, code);
            console::flushKeys();
            static constexpr uint8_t kLetters[] = {27, 'J', 'C', 'E', 'B'};
            int item = menu.select();
            // Menu item 1 to 4 gives J, C, E or B; item 0 and anything outside 0 to 4 give Esc,
            // which leaves the menu loop.
            choice = kLetters[item >= 0 && item <= 4 ? item : 0];
            if (choice != 'B' && choice != 27) console::write(std::string(1, static_cast<char>(choice)) + "\r\n");
            console::write("\r\n");
            if (choice == 27) return;
        }
        // Each choice starts back at the games root, whatever the previous one left behind.
        storage::leaveGame(program.session, program.settings.gamesRoot);
        // Upper-casing lets a letter typed in lower case pick the same choice.
        switch (base::upperCaseByte(choice)) {
            case 'J': player::chooseAndPlay(program.session, program.settings.gamesRoot); break;
            case 'C':  // create a game
            case 'E':  // edit a game
            case 'B':  // download a game
                notYetAvailable();
                break;
            default: break;
        }
    }
}

bool playFromCommandLine(ProgramState& program, const std::string& systemPath) {
    // Already a system path: converting it again would garble a folder with accents.
    if (!storage::openGameFile(program.session, systemPath)) return false;
    player::play(program.session);
    return true;
}

void shutDown(ProgramState&) {
    console::write("\r\n");
    console::setBackColor(1);
    model::speakMessage("ZUFIM", 0);
    console::setBackColor(0);
    // The goodbye is given a second before speech is shut down.
    console::delayMs(1000);
    console::speechShutdown();
    console::setWindowTitle("Programa terminado");
    console::finishConsole();
}

}  // namespace app
