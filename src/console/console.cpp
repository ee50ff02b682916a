#include "console/console.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/key_names.h"
#include "console/key_translation.h"
#include "console/speech.h"
#include "console/tone.h"
#include "base/log.h"
#include "platform/ending_signals.h"
#include "platform/headless_backend.h"
#include "platform/renderer.h"

namespace console {

namespace {

// How long one step of a wait lasts before the backend is asked again.
constexpr int kWaitStepMs = 10;

struct MediaNotice {
    int flags;
    int deviceId;
};

struct ConsoleState {
    VideoSettings settings;
    Screen screen;
    std::unique_ptr<platform::DisplayBackend> backend;
    KeyQueue queue;
    KeyTranslator translator;
    std::vector<platform::InputEvent> events;
    std::string title;
    uint8_t lastModifiers = 0;
    bool extendedPending = false;  // the 0 of an extended key was read; its code comes next
    bool waitingForKey = false;
    bool focused = true;
    bool caretShown = false;
    MediaNotifyHook mediaHook;
    std::deque<MediaNotice> mediaNotices;
    std::unique_ptr<platform::Picture> picture;
    int pictureX = 0, pictureY = 0;
    std::unique_ptr<platform::BrailleDisplay> braille;
    int brailleRow = -1, brailleColumn = -1;  // what the braille display shows now
    std::vector<uint8_t> brailleKeys;
    std::optional<platform::MagnifiedLine> magnified;
    bool magnifiedChanged = false;  // shown or removed since the backend last saw it
    std::optional<int> endStatus;   // the program is ending early, with this exit status
    std::string notice;             // the backend's notice, spoken at the next wait for a key
    bool endAnnounced = false;      // the hooks and onShutdown have been called for it

    explicit ConsoleState(const VideoSettings& s) : settings(s), screen(s.startAttribute()) {}
};

ConsoleSetup g_setup;
// Outside the window's state: the media module keeps its aliases across a new window.
std::function<void()> g_mediaPoll;
std::unique_ptr<ConsoleState> g_console;

void beep();
void present();
void showCursorRowInBraille(uint32_t dirtyRows);
void noticeEnd(ConsoleState& c, int status);

ConsoleState& state() {
    if (!g_console) {
        VideoSettings settings = readVideoSettings();
        auto created = std::make_unique<ConsoleState>(settings);
        created->backend = g_setup.makeBackend ? g_setup.makeBackend(settings) : nullptr;
        if (!created->backend) created->backend = std::make_unique<platform::HeadlessBackend>();
        created->title = base::fromSystemPath(base::executablePath());
        created->screen.setBell(beep);
        if (g_setup.openBraille) created->braille = g_setup.openBraille();
        g_console = std::move(created);
        g_console->backend->setTitle(g_console->title);
        present();
        if (settings.brailleMode != 0) setBrailleKeyboardMode(settings.brailleMode);
    }
    return *g_console;
}

void present() {
    ConsoleState& c = *g_console;
    bool caret = c.waitingForKey && c.focused;
    uint32_t dirty = c.screen.takeDirtyRows();
    const bool cursorMoved = c.screen.absoluteRow() != c.brailleRow ||
                             c.screen.absoluteColumn() != c.brailleColumn;
    if (dirty == 0 && caret == c.caretShown && !caret && !(cursorMoved && c.braille) && !c.magnifiedChanged)
        return;
    c.magnifiedChanged = false;
    c.caretShown = caret;
    platform::ScreenView view;
    view.chars = c.screen.chars();
    view.attrs = c.screen.attrs();
    view.cursorColumn = c.screen.absoluteColumn();
    view.cursorRow = c.screen.absoluteRow();
    view.caretVisible = caret;
    view.colorMap = c.settings.colorMap.data();
    view.picture = c.picture.get();
    view.pictureX = c.pictureX;
    view.pictureY = c.pictureY;
    view.magnified = c.magnified ? &*c.magnified : nullptr;
    c.backend->present(view, dirty);
    showCursorRowInBraille(dirty);
}

// The braille display follows the cursor: its row is shown again when the cursor moves or
// the row changes.
void showCursorRowInBraille(uint32_t dirtyRows) {
    ConsoleState& c = *g_console;
    if (!c.braille) return;
    const int row = c.screen.absoluteRow(), column = c.screen.absoluteColumn();
    if (row == c.brailleRow && column == c.brailleColumn && !(dirtyRows & (1u << row))) return;
    c.brailleRow = row;
    c.brailleColumn = column;
    c.braille->showRow(c.screen.rowText(row), column);
}

// Plays a tone for a while without reading input: the braille keyboard's switching tones come
// while events are being handled.
void toneFor(int hz, int ms) {
    startTone(hz);
    int64_t until = base::clock().nowMs() + ms;
    while (base::clock().nowMs() < until) {
        if (auto* audio = audioOutput()) audio->pump();
        base::clock().sleepMs(std::min<int64_t>(kWaitStepMs, until - base::clock().nowMs()));
    }
    if (auto* audio = audioOutput()) audio->pump();
    stopTone();
}

void brailleTones(int mode, bool wasOn) {
    if (mode == 0) {
        if (wasOn) toneFor(100, 200);
        return;
    }
    toneFor(800, 200);
    toneFor(mode == 1 ? 1600 : 400, 200);
}

// Byte 7 on the screen: a short beep on the sound channel of recordings.
void beep() {
    base::transcript::record("BEEP", {});
    platform::AudioOutput* audio = audioOutput();
    if (!audio) return;
    std::vector<uint8_t> wave = buildToneWave(880);
    // A tenth of a second of the tone's periods.
    std::vector<uint8_t> pcm(wave.begin() + 44, wave.begin() + 44 + 1102);
    audio->mixer().queue(platform::AudioChannel::Wave, std::move(pcm), {11025, 1, 8});
}

void pump(bool blockingForKey) {
    ConsoleState& c = state();
    if (c.endStatus) noticeEnd(c, *c.endStatus);
    if (const int signal = platform::takeEndingSignal()) noticeEnd(c, 128 + signal);
    if (auto* audio = audioOutput()) audio->pump();
    c.events.clear();
    c.backend->poll({blockingForKey, c.queue.empty()}, c.events);
    if (c.backend->takeRepaintRequest()) c.screen.markAllDirty();
    if (std::string notice = c.backend->takeNotice(); !notice.empty()) c.notice = std::move(notice);
    // Handling an event may wait (braille tones), and a wait pumps again: work on a copy.
    std::vector<platform::InputEvent> events;
    events.swap(c.events);
    if (c.braille) {
        // The display's keys come as the bytes they stand for: one, or 0 and a code.
        c.brailleKeys.clear();
        c.braille->readKeys(c.brailleKeys);
        for (size_t i = 0; i < c.brailleKeys.size(); ++i) {
            if (c.brailleKeys[i] == 0 && i + 1 < c.brailleKeys.size())
                c.queue.pushExtended(c.brailleKeys[++i]);
            else
                c.queue.push(c.brailleKeys[i]);
        }
    }
    for (const auto& e : events) {
        if (e.type == platform::InputEvent::Type::FocusGained) c.focused = true;
        if (e.type == platform::InputEvent::Type::FocusLost) c.focused = false;
        int before = c.translator.braille().mode();
        switch (c.translator.handle(e, c.queue)) {
            case KeyAction::None: break;
            case KeyAction::Shutdown: noticeEnd(c, 0); break;
            case KeyAction::BrailleModeChanged:
                brailleTones(c.translator.braille().mode(), before != 0);
                break;
        }
    }
    if (g_mediaPoll) g_mediaPoll();
    while (!c.mediaNotices.empty()) {
        MediaNotice n = c.mediaNotices.front();
        c.mediaNotices.pop_front();
        if (c.mediaHook) c.mediaHook(n.flags, n.deviceId);
    }
    present();
}

}  // namespace

void configureConsole(ConsoleSetup setup) { g_setup = std::move(setup); }

void resetConsole() { g_console.reset(); }

bool consoleCreated() { return g_console != nullptr; }
const Screen& screen() { return state().screen; }
const VideoSettings& videoSettings() { return state().settings; }
platform::DisplayBackend& displayBackend() { return *state().backend; }
platform::AudioOutput* audioOutput() { return g_setup.audio; }

std::string screenText() {
    const Screen& s = state().screen;
    std::string out;
    for (int r = 0; r < kRows; ++r) {
        out += base::toUtf8(s.rowText(r));
        out += '\n';
    }
    return out;
}

void moveCursor(int column, int row) { state().screen.moveCursor(column, row); }
int cursorColumn() { return state().screen.cursorColumn(); }
int cursorRow() { return state().screen.cursorRow(); }
void setTextWindow(int left, int top, int right, int bottom) {
    state().screen.setTextWindow(left, top, right, bottom);
}
void clearWindow() { state().screen.clearWindow(); }
void clearToLineEnd() { state().screen.clearToLineEnd(); }
void clearLinesFrom(int row) { state().screen.clearLinesFrom(row); }

void setForeColor(int color) {
    ConsoleState& c = state();
    if (c.settings.colorsFixed) return;
    c.screen.setTextAttribute(static_cast<uint8_t>((c.screen.textAttribute() & 0xF0) | (color & 15)));
}

void setBackColor(int color) {
    ConsoleState& c = state();
    if (c.settings.colorsFixed) return;
    c.screen.setTextAttribute(
        static_cast<uint8_t>((c.screen.textAttribute() & 0x0F) | ((color & 15) << 4)));
}

uint8_t textAttribute() { return state().screen.textAttribute(); }

namespace {
std::function<void(std::string_view)>& writeTap() {
    static std::function<void(std::string_view)> tap;
    return tap;
}
}  // namespace

void setWriteTap(std::function<void(std::string_view)> tap) { writeTap() = std::move(tap); }

void write(std::string_view bytes) {
    if (writeTap()) writeTap()(bytes);
    state().screen.write(bytes);
}

bool keyPressed() {
    pump(false);
    return !state().queue.empty();
}

bool extendedKeyPending(uint8_t code) {
    pump(false);
    const KeyQueue& q = state().queue;
    return q.size() >= 2 && q.front() == 0 && q.at(1) == code;
}

uint8_t readChar() {
    ConsoleState& c = state();
    if (c.queue.empty()) {
        c.waitingForKey = true;
        pump(true);
        if (!c.notice.empty() && c.queue.empty() && !c.endStatus) {
            // Said when the program waits for the user, never in the middle of its own
            // speech or of the waits that speech makes.
            const std::string notice = std::exchange(c.notice, {});
            speakText(notice);
            pump(true);
        }
        while (c.queue.empty()) {
            if (c.endStatus) {
                // A destructor waiting while the program unwinds: no key will come.
                c.waitingForKey = false;
                return 27;
            }
            c.backend->waitForEvents({true, true}, kWaitStepMs);
            pump(true);
        }
        c.waitingForKey = false;
        present();
    }
    c.lastModifiers = c.queue.frontModifiers();
    uint8_t b = c.queue.pop();
    c.backend->keyRead();
    if (c.extendedPending) {
        c.extendedPending = false;
        base::transcript::record("KEY", extendedKeyName(b));
    } else if (b == 0) {
        c.extendedPending = true;
    } else {
        base::transcript::record("KEY", plainKeyName(b));
    }
    return b;
}

void pushKey(uint8_t byte) { state().queue.push(byte); }

void unreadKey(uint8_t byte) {
    ConsoleState& c = state();
    c.queue.pushFront(byte, c.lastModifiers);
}

bool flushKeys() {
    while (keyPressed()) readChar();
    return false;
}

uint8_t keyModifiers() {
    ConsoleState& c = state();
    return c.queue.empty() ? c.lastModifiers : c.queue.frontModifiers();
}
bool shiftHeld() { return keyModifiers() & platform::mods::kShift; }
bool ctrlHeld() { return keyModifiers() & platform::mods::kCtrl; }
bool altHeld() { return keyModifiers() & platform::mods::kAlt; }

void setBreakHandling(bool on) { state().translator.setBreakHandling(on); }

std::string readLine(int capacity) {
    std::string line;
    for (;;) {
        uint8_t b = readChar();
        if (b == 0) {
            readChar();  // an extended key has no place in a line
        } else if (b == 13) {
            write("\r\n");
            return line;
        } else if (b == 8) {
            if (!line.empty()) {
                line.pop_back();
                write("\b");
            }
        } else if (b >= 32 && static_cast<int>(line.size()) < capacity - 2) {
            line += static_cast<char>(b);
            write(std::string_view(reinterpret_cast<const char*>(&b), 1));
        }
    }
}

int brailleKeyboardMode() { return state().translator.braille().mode(); }

void setBrailleKeyboardMode(int mode) {
    ConsoleState& c = state();
    bool wasOn = c.translator.braille().mode() != 0;
    c.translator.braille().setMode(mode);
    brailleTones(mode, wasOn);
}

void delayMs(int ms) {
    ConsoleState& c = state();
    ms = std::clamp(ms, 0, 65535);
    const int64_t until = base::clock().nowMs() + ms;
    for (;;) {
        int64_t left = until - base::clock().nowMs();
        if (left <= 0) break;
        c.backend->waitForEvents({false, c.queue.empty()}, static_cast<int>(std::min<int64_t>(left, kWaitStepMs)));
        pump(false);
    }
    pump(false);
}

void processEvents() { pump(false); }

bool copyToClipboard(std::string_view text) {
    // The text ends at its first NUL, as a C string would.
    return state().backend->setClipboardText(text.substr(0, text.find('\0')));
}

std::optional<std::string> pasteFromClipboard(size_t capacity) {
    if (capacity == 0) return std::nullopt;
    std::optional<std::string> text = state().backend->clipboardText();
    if (!text) return std::nullopt;
    if (text->size() > capacity - 1) text->resize(capacity - 1);
    return text;
}

bool loadPicture(std::string_view name) {
    ConsoleState& c = state();
    auto picture = platform::readBmpFile(base::resolveExisting(name));
    if (!picture) return false;
    c.picture = std::make_unique<platform::Picture>(std::move(*picture));
    c.pictureX = c.pictureY = 0;
    return true;
}

void setPicture(platform::Picture picture) {
    if (picture.empty()) return;
    ConsoleState& c = state();
    c.picture = std::make_unique<platform::Picture>(std::move(picture));
    c.pictureX = c.pictureY = 0;
}

void showPicture(int x, int y) {
    ConsoleState& c = state();
    if (!c.picture) return;
    c.pictureX = x;
    c.pictureY = y;
    c.screen.markAllDirty();
    present();
}

void removePicture() {
    ConsoleState& c = state();
    c.picture.reset();
    c.screen.markAllDirty();
    pump(false);
}

const platform::Picture* picture() { return state().picture.get(); }

bool picturesShown() { return state().backend->showsPictures(); }

int windowPixelWidth() {
    platform::Renderer* renderer = state().backend->renderer();
    // A terminal has no pixels; the common laptop cell stands in, so placements stay sane.
    return renderer ? renderer->width() : kColumns * 13;
}

int windowPixelHeight() {
    platform::Renderer* renderer = state().backend->renderer();
    return renderer ? renderer->height() : kRows * 28;
}

namespace {
// The framebuffer as a target for direct drawing; none for a terminal, which has no pixels.
platform::Renderer* directTarget(platform::PixelTarget& target) {
    platform::Renderer* renderer = state().backend->renderer();
    if (!renderer) return nullptr;
    target = {renderer->pixels().data(), renderer->width(), renderer->height()};
    return renderer;
}
}  // namespace

void blitToWindow(const platform::Picture& source, int x, int y, int w, int h) {
    platform::PixelTarget target;
    if (!directTarget(target)) return;
    platform::copyRect(source, target, x, y, w, h, platform::PixelMode::Frame);
    state().backend->showFramebuffer();
}

void stretchToWindow(const platform::Picture& source, int x, int y, int w, int h) {
    platform::PixelTarget target;
    if (!directTarget(target)) return;
    platform::stretchPicture(source, target, x, y, w, h, platform::PixelMode::Frame);
    state().backend->showFramebuffer();
}

void suspendTextPainting(bool suspended) {
    ConsoleState& c = state();
    if (platform::Renderer* r = c.backend->renderer()) r->setTextSuspended(suspended);
    c.screen.markAllDirty();
    present();
}

void setMagnifiedLine(const platform::MagnifiedLine& line) {
    ConsoleState& c = state();
    if (c.magnified == line) return;
    c.magnified = line;
    c.magnifiedChanged = true;
}

void clearMagnifiedLine() {
    ConsoleState& c = state();
    if (!c.magnified) return;
    c.magnified.reset();
    c.magnifiedChanged = true;
    // Called as a widget ends, when no wait may follow for a while: show the cells at once.
    present();
}

const platform::MagnifiedLine* magnifiedLine() {
    ConsoleState& c = state();
    return c.magnified ? &*c.magnified : nullptr;
}

void toggleScreenMagnifier() {
    ConsoleState& c = state();
    c.backend->toggleMagnifier();
    // The backend shows the framebuffer anew, enlarged or whole.
    c.screen.markAllDirty();
    present();
}

void setWindowTitle(std::string_view title) {
    ConsoleState& c = state();
    std::string t(base::trimBlanks(title));
    if (t.size() > 140) t = t.substr(0, 140) + "...";
    c.title = t;
    c.backend->setTitle(t);
    base::transcript::record("TITLE", t);
}

std::string windowTitle() { return state().title; }

void setMediaNotifyHook(MediaNotifyHook hook) { state().mediaHook = std::move(hook); }
void postMediaNotice(int flags, int deviceId) { state().mediaNotices.push_back({flags, deviceId}); }
void setMediaPoll(std::function<void()> poll) { g_mediaPoll = std::move(poll); }

void finishConsole() {
    if (g_console) {
        g_console->waitingForKey = false;
        g_console->queue.clear();
        present();
    }
    stopTone();
}

namespace {

struct Hooks {
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> list;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

// Each hook once; one that fails or waits does not keep the others from saving.
void askOwners() {
    // A copy: a hook's owner may go away while it runs.
    const auto list = hooks().list;
    for (const auto& [id, save] : list) {
        try {
            save();
        } catch (...) {
            // Nothing to tell and nobody to tell it to: the program is ending.
        }
    }
}

// The program must end with `status`. Outside an unwinding this throws ProgramEnding, after
// the owners of unsaved work and onShutdown have had their turn (once); inside one (a
// destructor's wait) it only notes the end, which the next wait throws.
void noticeEnd(ConsoleState& c, int status) {
    if (!c.endStatus) c.endStatus = status;
    if (std::uncaught_exceptions() > 0) return;
    if (!c.endAnnounced) {
        c.endAnnounced = true;
        c.waitingForKey = false;
        c.queue.clear();
        present();
        stopTone();
        askOwners();
        if (g_setup.onShutdown) {
            try {
                g_setup.onShutdown();
            } catch (...) {
                // Not the program's own end (a test's): the console goes on as it was.
                c.endStatus.reset();
                c.endAnnounced = false;
                throw;
            }
        }
        // What the program writes as it unwinds (widgets putting the screen back) is not part
        // of what the run showed.
        writeTap() = nullptr;
    }
    throw ProgramEnding(*c.endStatus);
}

}  // namespace

void endProgram(int status) { noticeEnd(state(), status); }

EndingHook::EndingHook(std::function<void()> save) : m_id(hooks().nextId++) {
    hooks().list.emplace_back(m_id, std::move(save));
}

EndingHook::~EndingHook() {
    auto& list = hooks().list;
    std::erase_if(list, [this](const auto& entry) { return entry.first == m_id; });
}

}  // namespace console
