#pragma once

// The console window: an 80×25 text screen with a cursor and a colour attribute, a key queue
// fed by the backend's keyboard and mouse, the tone, and the waits that keep the window alive.
// Every wait of the program (keys, speech, sound, media, network, delays) pumps the backend
// through here in small steps and asks the clock, so a key can always cut it short.
//
// The window is created by the first operation that needs it, from the settings of the
// configuration file and the backend that configureConsole named.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/video_settings.h"
#include "platform/audio.h"
#include "platform/braille_display.h"
#include "platform/display.h"
#include "platform/picture.h"

namespace console {

struct ConsoleSetup {
    // Makes the display backend when the window is created (headless when not set).
    std::function<std::unique_ptr<platform::DisplayBackend>(const VideoSettings&)> makeBackend;
    platform::AudioOutput* audio = nullptr;  // not owned; no sound when null
    // Opens the braille display when the window is created (none when not set or null).
    std::function<std::unique_ptr<platform::BrailleDisplay>()> openBraille;
    // Called once when the program begins to end early (see ProgramEnding), in the wait that
    // noticed it, after the ending hooks and before anything unwinds: the screen is still what
    // the user last saw (the program keeps it for --screen). Tests may throw an exception of
    // their own here, and batch commands end the process their own way.
    std::function<void()> onShutdown;
};
void configureConsole(ConsoleSetup setup);
// Forgets the window and all its state (the next operation creates it again). For tests and
// for the end of the program.
void resetConsole();

bool consoleCreated();
const Screen& screen();
const VideoSettings& videoSettings();
platform::DisplayBackend& displayBackend();
platform::AudioOutput* audioOutput();
// The 25 rows of the screen as UTF-8 text, one row a line, trailing blanks kept.
std::string screenText();

// --- cursor, window and colours (coordinates 1-based) ---
void moveCursor(int column, int row);
int cursorColumn();
int cursorRow();
void setTextWindow(int left, int top, int right, int bottom);
void clearWindow();
void clearToLineEnd();
void clearLinesFrom(int row);
void setForeColor(int color);
void setBackColor(int color);
uint8_t textAttribute();

// --- writing (silent: speaking is the speech layer's business) ---
void write(std::string_view bytes);
// Sees every byte written, line ends included, as it is written (batch runs that copy the
// console's text to standard output, tests). Empty to stop.
void setWriteTap(std::function<void(std::string_view)> tap);

// --- keys ---
bool keyPressed();
uint8_t readChar();
// Whether the next key waiting is the extended key `code`, without reading it.
bool extendedKeyPending(uint8_t code);
// Appends a byte to the queue (the mouse, keys other parts inject); a full queue drops it.
void pushKey(uint8_t byte);
// Hands back the plain key just read: it goes in front of the queue, before the keys typed
// after it, with the modifiers it was read with.
void unreadKey(uint8_t byte);
bool flushKeys();
// The modifiers held with the key now pending, or with the key read last.
uint8_t keyModifiers();
bool shiftHeld();
bool ctrlHeld();
bool altHeld();
// See KeyTranslator::setBreakHandling.
void setBreakHandling(bool on);
// Standard line input: reads and echoes a line of at most `capacity` − 2 characters;
// Backspace removes the last one; Enter ends it. The line comes back without its end.
std::string readLine(int capacity = 256);

// --- braille keyboard ---
int brailleKeyboardMode();
// Switches the braille keyboard with its tones: off sounds 100 Hz when it was on; modes 1
// and 2 sound 800 Hz, then 1600 Hz (mode 1) or 400 Hz (mode 2), 200 ms each.
void setBrailleKeyboardMode(int mode);

// --- time ---
// Lets `ms` (0..65535) pass, keeping the window alive.
void delayMs(int ms);
// Pumps the backend and the sound once without waiting: for loops that wait on something
// else (speech, media) and must keep the window responsive.
void processEvents();

// --- clipboard (plain text) ---
// Puts the text on the clipboard; false when the clipboard cannot be opened.
bool copyToClipboard(std::string_view text);
// The clipboard's text, at most `capacity` − 1 bytes; empty when it holds no text, nothing
// when `capacity` is 0 or the clipboard cannot be opened.
std::optional<std::string> pasteFromClipboard(size_t capacity);

// --- picture overlay ---
// Reads a BMP file (a name as games write it) as the picture over the text, at 0,0; on any
// failure the previous picture stays and the answer is false.
bool loadPicture(std::string_view name);
// Makes `picture` the picture over the text, at 0,0, as loadPicture does with a file (slides
// are composed in memory); an empty picture leaves the previous one.
void setPicture(platform::Picture picture);
// Draws the picture at x, y (pixels); nothing without a picture.
void showPicture(int x, int y);
void removePicture();
const platform::Picture* picture();
// Whether the picture is seen at all: a terminal shows only the cells, so what a picture
// says must be written as text there.
bool picturesShown();
// The width of the window's text area in pixels (pictures are placed by it).
int windowPixelWidth();
// While a video plays over the window the text is not painted.
void suspendTextPainting(bool suspended);
// The window's picture area in pixels (the client area).
int windowPixelHeight();
// Straight into the window, at once, without repainting the text: the rectangle x, y, w, h of
// `source` to the same place (transition effects, video frames), or all of `source` scaled
// into the rectangle.
void blitToWindow(const platform::Picture& source, int x, int y, int w, int h);
void stretchToWindow(const platform::Picture& source, int x, int y, int w, int h);

// --- low vision ---
// The magnified line drawn over the top of the window (the magnifier module decides what it
// holds); it stays until cleared. Clearing it shows the cells it covered again.
void setMagnifiedLine(const platform::MagnifiedLine& line);
void clearMagnifiedLine();
// The line shown now, or null.
const platform::MagnifiedLine* magnifiedLine();
// Alt+Ctrl+F9: the screen magnifier, on or off. Only the desktop window has one.
void toggleScreenMagnifier();

// --- window ---
void setWindowTitle(std::string_view title);
std::string windowTitle();
// Media-control notices (the end of a medium played with "notify") reach the handler from
// the console's waits.
using MediaNotifyHook = std::function<void(int flags, int deviceId)>;
void setMediaNotifyHook(MediaNotifyHook hook);
void postMediaNotice(int flags, int deviceId);
// Work the media module does at every step of a wait, on the program's thread, before the
// notices are delivered: its engine's events and video frames. Empty to stop.
void setMediaPoll(std::function<void()> poll);

// The window's last moment at the program's normal end: hides the caret, drains the keys and
// silences the tone. The window itself closes when the program resets the console.
void finishConsole();

// --- ending early ---
// The program must end before its time: the window was closed, the key script ran out, or
// SIGTERM or SIGHUP came (noticed by the waits, never where the signal lands). The wait that
// notices it asks the owners of unsaved work first (EndingHook), then throws ProgramEnding,
// which unwinds the program to app::run, the one place that catches it: on the way out every
// widget puts its screen back and every scope closes. Module code lets it through: no catch
// (...) around code that waits, and never an error result made of it. It is no
// std::exception, so handlers of those let it by.
//
// The end stays: should something stop it on the way, the next wait throws it again. A wait
// inside a destructor while it unwinds does not throw; it waits no more for keys (they read
// as Esc).
class ProgramEnding {
public:
    explicit ProgramEnding(int status = 0) : m_status(status) {}
    // What the program exits with: 0 for a closed window or a key script that ran out, 128 +
    // the signal's number for a signal.
    int status() const { return m_status; }

private:
    int m_status;
};

// Ends the program early from here with exit status `status`, as a closed window does: the
// hooks, then ProgramEnding. Not for destructors: while another exception unwinds, the end is
// only noted, and comes with the next wait.
void endProgram(int status);

// Work the program would lose if it ended now (a game being edited): its owner keeps an
// EndingHook for as long as it has something to save. When the program ends early, each hook
// registered then runs once, in the wait that noticed the end, before anything unwinds, so
// that it sees the program as the user last saw it. A hook saves and returns: it neither
// draws nor waits (a wait inside it ends the hook at once), and it names files by their full
// path (a widget may have entered another folder). Nothing runs at the normal end: there the
// owner asks the user itself.
class EndingHook {
public:
    explicit EndingHook(std::function<void()> save);
    ~EndingHook();
    EndingHook(const EndingHook&) = delete;
    EndingHook& operator=(const EndingHook&) = delete;

private:
    int m_id;
};

}  // namespace console
