#include "platform/tty_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "platform/ending_signals.h"
#include "platform/files.h"

namespace platform {

namespace {

struct termios g_saved;
bool g_active = false;
// Standard error as it was (the terminal), and the file that stands in for it meanwhile.
int g_savedStderr = -1;
int g_keptStderr = -1;

// The alternate screen, without automatic wrapping: a cell in the last column of a narrow
// terminal must not push the rest of its row onto the next.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[H\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// What standard error received meanwhile is shown afterwards, up to this much of its end.
constexpr off_t kKeptStderrBytes = 64 * 1024;

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Standard error goes to an unnamed file while the screen is drawn; only when it is the
// terminal itself (a user who sent it elsewhere gets it there at once).
void keepStandardErrorAside() {
    if (!isatty(STDERR_FILENO)) return;
    auto scratch = openScratchFile();
    if (!scratch) return;
    const int fd = scratch->release();  // closed when the terminal is given back
    std::fflush(stderr);
    g_savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (g_savedStderr < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
        ::close(fd);
        if (g_savedStderr >= 0) ::close(g_savedStderr);
        g_savedStderr = -1;
        return;
    }
    g_keptStderr = fd;
}

// Standard error back to the terminal, and what it received meanwhile written there. Only
// async-signal-safe calls: a fatal signal comes this way too.
void giveStandardErrorBack() {
    if (g_savedStderr < 0) return;
    ::dup2(g_savedStderr, STDERR_FILENO);
    ::close(g_savedStderr);
    g_savedStderr = -1;
    struct stat info {};
    if (::fstat(g_keptStderr, &info) == 0 && info.st_size > 0) {
        ::lseek(g_keptStderr, std::max<off_t>(0, info.st_size - kKeptStderrBytes), SEEK_SET);
        char buf[4096];
        for (ssize_t n; (n = ::read(g_keptStderr, buf, sizeof buf)) > 0;) writeAll(STDERR_FILENO, buf, size_t(n));
    }
    ::close(g_keptStderr);
    g_keptStderr = -1;
}

void restoreTerminal() {
    if (!g_active) return;
    g_active = false;
    writeAll(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    giveStandardErrorBack();
}

void onFatalSignal(int sig) {
    restoreTerminal();  // only async-signal-safe calls inside
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr std::array<std::array<uint8_t, 3>, 16> kPalette = {{
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
    {40, 40, 40},    {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
}};

void appendColor(std::string& out, const int* map, int logical, bool background) {
    int entry = map ? map[logical & 15] : (logical & 15);
    std::array<uint8_t, 3> rgb = (entry >= 0 && entry < 16) ? kPalette[entry] : std::array<uint8_t, 3>{0, 0, 0};
    out += background ? "\x1b[48;2;" : "\x1b[38;2;";
    out += std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]) + "m";
}

void pushPress(std::vector<InputEvent>& out, Key key, uint8_t mods, char symbol, uint8_t byte,
               bool typesByte) {
    out.push_back(InputEvent::keyDown(key, mods, symbol));
    if (typesByte) out.push_back(InputEvent::character(byte, mods));
    out.push_back(InputEvent::keyUp(key, mods, symbol));
}

// One key as the terminal types it: which key, with what, and the byte it types (if any).
struct TypedKey {
    Key key = Key::Other;
    uint8_t mods = 0;
    char symbol = 0;
    uint8_t byte = 0;
    bool typesByte = true;
};

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
uint8_t modifiersOf(int param) {
    if (param < 2) return 0;
    int bits = param - 1;
    uint8_t m = 0;
    if (bits & 1) m |= mods::kShift;
    if (bits & 2) m |= mods::kAlt;
    if (bits & 4) m |= mods::kCtrl;
    return m;
}

Key tildeKey(int n) {
    switch (n) {
        case 1: case 7: return Key::Home;
        case 2: return Key::Insert;
        case 3: return Key::Delete;
        case 4: case 8: return Key::End;
        case 5: return Key::PageUp;
        case 6: return Key::PageDown;
        case 11: return Key::F1;
        case 12: return Key::F2;
        case 13: return Key::F3;
        case 14: return Key::F4;
        case 15: return Key::F5;
        case 17: return Key::F6;
        case 18: return Key::F7;
        case 19: return Key::F8;
        case 20: return Key::F9;
        case 21: return Key::F10;
        case 23: return Key::F11;
        case 24: return Key::F12;
        default: return Key::None;
    }
}

Key letterKey(char c) {
    switch (c) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        case 'H': return Key::Home;
        case 'F': return Key::End;
        case 'P': return Key::F1;
        case 'Q': return Key::F2;
        case 'R': return Key::F3;
        case 'S': return Key::F4;
        default: return Key::None;
    }
}

// One plain byte (or a UTF-8 character already turned into code page 1252).
TypedKey typedKey(uint8_t b) {
    if (b == 13) return {Key::Enter, 0, 0, 13};
    if (b == 10) return {Key::Enter, mods::kCtrl, 0, 10};
    if (b == 9) return {Key::Tab, 0, 0, 9};
    if (b == 127) return {Key::Backspace, 0, 0, 8};
    if (b == 8) return {Key::Backspace, mods::kCtrl, 0, 127};
    if (b == 27) return {Key::Escape, 0, 0, 27};
    if (b == 0) return {Key::Space, mods::kCtrl, ' ', 0, false};
    if (b < 32) {
        // Ctrl+letter: the terminal sends only the control byte.
        char letter = static_cast<char>('@' + b);
        bool isLetter = letter >= 'A' && letter <= 'Z';
        return {isLetter ? Key::Letter : Key::Other, mods::kCtrl, isLetter ? letter : char(0), b};
    }
    if (b >= 'a' && b <= 'z') return {Key::Letter, 0, static_cast<char>(base::upperCaseByte(b)), b};
    if (b >= 'A' && b <= 'Z') return {Key::Letter, mods::kShift, static_cast<char>(b), b};
    if (b >= '0' && b <= '9') return {Key::Digit, 0, static_cast<char>(b), b};
    if (b == ' ') return {Key::Space, 0, ' ', b};
    return {Key::Other, 0, 0, b};
}

void plainKey(std::vector<InputEvent>& out, uint8_t b) {
    const TypedKey k = typedKey(b);
    pushPress(out, k.key, k.mods, k.symbol, k.byte, k.typesByte);
}

// A key that came right after an Esc: Alt with the key, or the Esc and the key, as the
// console decides (see InputEvent::escaped).
void escapedKey(std::vector<InputEvent>& out, uint8_t b) {
    const TypedKey k = typedKey(b);
    const uint8_t m = k.mods | mods::kAlt;
    InputEvent down = InputEvent::keyDown(k.key, m, k.symbol);
    down.escaped = true;
    down.byte = k.typesByte ? k.byte : 0;
    out.push_back(down);
    out.push_back(InputEvent::keyUp(k.key, m, k.symbol));
}

// Length of the UTF-8 sequence a lead byte starts (1 for a lone or invalid byte).
size_t utf8Length(unsigned char b) {
    if (b >= 0xF0 && b < 0xF8) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// The code page 1252 byte of the character at `pos` (a whole UTF-8 sequence when there is
// one), and how many bytes it took; nothing when the sequence is cut and more may come.
std::optional<std::pair<uint8_t, size_t>> characterAt(const std::string& bytes, size_t pos, bool final) {
    size_t len = utf8Length(static_cast<unsigned char>(bytes[pos]));
    if (pos + len > bytes.size()) {
        if (!final) return std::nullopt;
        len = 1;
    }
    std::string ch = base::fromUtf8(std::string_view(bytes).substr(pos, len));
    return std::pair{static_cast<uint8_t>(ch.empty() ? '?' : ch[0]), len};
}

}  // namespace

void decodeTerminalInput(std::string& bytes, bool final, std::vector<InputEvent>& out) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[pos]);
        if (b != 27) {
            auto ch = characterAt(bytes, pos, final);
            if (!ch) break;
            plainKey(out, ch->first);
            pos += ch->second;
            continue;
        }
        if (pos + 1 >= bytes.size()) {
            if (!final) break;
            plainKey(out, 27);
            ++pos;
            continue;
        }
        char next = bytes[pos + 1];
        if (next == 27) {
            // Esc twice, or Esc and then a key's sequence: the first one is a key of its own.
            plainKey(out, 27);
            ++pos;
            continue;
        }
        if (next == '[' || next == 'O') {
            // CSI or SS3: parameters, then a final byte in 0x40..0x7E.
            size_t end = pos + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            const bool complete = end < bytes.size();
            if (!complete && !final) break;
            if (next == 'O' && (!complete || letterKey(bytes[end]) == Key::None)) {
                // No key sends this: an Esc typed just before a capital O, and what follows is
                // typed too.
                plainKey(out, 27);
                plainKey(out, 'O');
                pos += 2;
                continue;
            }
            if (!complete) {
                // A cut sequence is dropped; only "Esc [" with nothing after was typed.
                if (pos + 2 == bytes.size()) {
                    plainKey(out, 27);
                    plainKey(out, '[');
                }
                pos = bytes.size();
                continue;
            }
            std::string params = bytes.substr(pos + 2, end - pos - 2);
            char fin = bytes[end];
            pos = end + 1;
            int first = 0, second = 0;
            std::sscanf(params.c_str(), "%d;%d", &first, &second);
            if (fin == 'Z') {
                // Back-tab: what Shift+Tab sends.
                pushPress(out, Key::Tab, mods::kShift | modifiersOf(second), 0, 9, true);
                continue;
            }
            Key key = fin == '~' ? tildeKey(first) : letterKey(fin);
            uint8_t m = modifiersOf(fin == '~' ? second : (second ? second : 0));
            if (key != Key::None) pushPress(out, key, m, 0, 0, false);
            continue;
        }
        // Esc followed by a key: Alt with that key, or both keys.
        auto ch = characterAt(bytes, pos + 1, final);
        if (!ch) break;
        escapedKey(out, ch->first);
        pos += 1 + ch->second;
    }
    bytes.erase(0, pos);
}

std::unique_ptr<TtyBackend> TtyBackend::open() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return nullptr;
    struct termios raw = g_saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return nullptr;
    g_active = true;
    std::atexit(restoreTerminal);
    setFatalSignalCleanup(restoreTerminal);
    // SIGTERM and SIGHUP end the program in order, through its waits, and the terminal comes
    // back as the backend goes away; the others end it at once, terminal first.
    watchEndingSignals();
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) signal(sig, onFatalSignal);
    writeAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
    keepStandardErrorAside();
    std::unique_ptr<TtyBackend> backend(new TtyBackend());
    backend->checkSize();
    return backend;
}

TtyBackend::~TtyBackend() { restoreTerminal(); }

void TtyBackend::readInput() {
    char buf[256];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        m_input.append(buf, static_cast<size_t>(n));
    }
}

void TtyBackend::poll(const PollContext&, std::vector<InputEvent>& out) {
    checkSize();
    readInput();
    if (m_input.empty()) return;
    decode(out);
}

bool TtyBackend::tooSmall() const {
    return m_columns > 0 && m_rows > 0 && (m_columns < kScreenColumns || m_rows < kScreenRows);
}

// The terminal may be resized at any time: everything is drawn again for the new size, and a
// terminal that becomes too small says so.
void TtyBackend::checkSize() {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_col == m_columns && size.ws_row == m_rows) return;
    const bool wasTooSmall = tooSmall();
    m_columns = size.ws_col;
    m_rows = size.ws_row;
    m_repaintAll = true;
    m_repaintRequest = true;
    if (tooSmall() && !wasTooSmall) m_notice = terminalSizeNotice(m_columns, m_rows);
    if (!tooSmall()) m_notice.clear();
}

bool TtyBackend::takeRepaintRequest() { return std::exchange(m_repaintRequest, false); }

std::string TtyBackend::takeNotice() { return std::exchange(m_notice, {}); }

std::string terminalSizeNotice(int columns, int rows) {
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "O terminal tem " + count(columns, "coluna", "colunas") + " e " + count(rows, "linha", "linhas") +
           "; o Ludomar precisa de 80 colunas e 25 linhas.";
}

void TtyBackend::decode(std::vector<InputEvent>& out) {
    decodeTerminalInput(m_input, false, out);
    if (!m_input.empty()) {
        // A lone Esc (or a cut sequence) waits briefly for the rest before it counts as is.
        struct pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 30) > 0) readInput();
        decodeTerminalInput(m_input, true, out);
    }
}

void TtyBackend::waitForEvents(const PollContext&, int timeoutMs) {
    if (base::clock().isVirtual()) {
        base::clock().sleepMs(timeoutMs);
        return;
    }
    struct pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

namespace {

// `text` cut into lines of at most `width` characters, at blanks where it can.
std::vector<std::string> wrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    if (width <= 0) return lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (static_cast<int>(rest.size()) <= width) {
            lines.emplace_back(rest);
            break;
        }
        size_t cut = rest.substr(0, size_t(width) + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) cut = size_t(width);
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return lines;
}

}  // namespace

void TtyBackend::present(const ScreenView& view, uint32_t dirtyRows) {
    std::string out = "\x1b[?25l";
    // A terminal too small for the screen keeps its last rows for the notice and shows the
    // rows around the cursor (the answer line, the prompt) in the rest.
    const bool small = tooSmall();
    const std::vector<std::string> notice =
        small ? wrapText(terminalSizeNotice(m_columns, m_rows), m_columns) : std::vector<std::string>{};
    const int shownRows = small ? std::clamp(m_rows - static_cast<int>(notice.size()), 0, kScreenRows) : kScreenRows;
    const int shownColumns = small ? std::min(m_columns, kScreenColumns) : kScreenColumns;
    int top = m_viewTop;
    if (view.cursorRow < top) top = view.cursorRow;
    if (view.cursorRow >= top + shownRows) top = view.cursorRow - shownRows + 1;
    top = std::clamp(top, 0, kScreenRows - shownRows);
    if (top != m_viewTop) m_repaintAll = true;
    m_viewTop = top;

    if (m_repaintAll) {
        dirtyRows = (1u << kScreenRows) - 1;
        out += "\x1b[0m\x1b[2J";
    }
    m_repaintAll = false;
    for (int r = top; r < top + shownRows; ++r) {
        if (!(dirtyRows & (1u << r))) continue;
        out += "\x1b[" + std::to_string(r - top + 1) + ";1H";
        int lastAttr = -1;
        std::string cells;
        for (int c = 0; c < shownColumns; ++c) {
            int attr = view.attrs[r * kScreenColumns + c];
            if (attr != lastAttr) {
                if (!cells.empty()) out += base::toUtf8(cells), cells.clear();
                appendColor(out, view.colorMap, attr & 15, false);
                appendColor(out, view.colorMap, attr >> 4, true);
                lastAttr = attr;
            }
            unsigned char ch = view.chars[r * kScreenColumns + c];
            cells += static_cast<char>(ch < 32 ? ' ' : ch);
        }
        out += base::toUtf8(cells);
    }
    out += "\x1b[0m";
    for (size_t i = 0; i < notice.size(); ++i) {
        std::string line = notice[i];
        line.resize(size_t(m_columns), ' ');
        out += "\x1b[" + std::to_string(shownRows + int(i) + 1) + ";1H\x1b[7m" + line + "\x1b[0m";
    }
    if (shownRows > 0) {
        int column = std::min(view.cursorColumn, shownColumns - 1);
        out += "\x1b[" + std::to_string(view.cursorRow - top + 1) + ";" + std::to_string(column + 1) + "H";
    } else {
        out += "\x1b[1;1H";
    }
    out += "\x1b[?25h";
    writeAll(STDOUT_FILENO, out.data(), out.size());
}

void TtyBackend::setTitle(std::string_view cp1252Title) {
    std::string out = "\x1b]2;" + base::toUtf8(cp1252Title) + "\x07";
    writeAll(STDOUT_FILENO, out.data(), out.size());
}

}  // namespace platform
