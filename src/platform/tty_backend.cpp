#include "platform/tty_backend.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "platform/ending_signals.h"

namespace platform {

namespace {

struct termios g_saved;
bool g_active = false;

constexpr char kEnter[] = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void restoreTerminal() {
    if (!g_active) return;
    g_active = false;
    ssize_t ignored = ::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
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
void plainKey(std::vector<InputEvent>& out, uint8_t b, uint8_t extraMods) {
    if (b == 13) return pushPress(out, Key::Enter, extraMods, 0, 13, !(extraMods & mods::kAlt));
    if (b == 10) return pushPress(out, Key::Enter, mods::kCtrl | extraMods, 0, 10, true);
    if (b == 9) return pushPress(out, Key::Tab, extraMods, 0, 9, true);
    if (b == 127) return pushPress(out, Key::Backspace, extraMods, 0, 8, true);
    if (b == 8) return pushPress(out, Key::Backspace, mods::kCtrl | extraMods, 0, 127, true);
    if (b == 27) return pushPress(out, Key::Escape, extraMods, 0, 27, true);
    if (b == 0) return pushPress(out, Key::Space, mods::kCtrl | extraMods, ' ', 0, false);
    if (b < 32) {
        // Ctrl+letter: the terminal sends only the control byte.
        char letter = static_cast<char>('@' + b);
        bool isLetter = letter >= 'A' && letter <= 'Z';
        return pushPress(out, isLetter ? Key::Letter : Key::Other, mods::kCtrl | extraMods,
                         isLetter ? letter : 0, b, !(extraMods & mods::kAlt));
    }
    unsigned char up = base::upperCaseByte(b);
    if (b >= 'a' && b <= 'z') return pushPress(out, Key::Letter, extraMods, static_cast<char>(up), b, !(extraMods & mods::kAlt));
    if (b >= 'A' && b <= 'Z') return pushPress(out, Key::Letter, mods::kShift | extraMods, static_cast<char>(b), b, !(extraMods & mods::kAlt));
    if (b >= '0' && b <= '9') return pushPress(out, Key::Digit, extraMods, static_cast<char>(b), b, !(extraMods & mods::kAlt));
    if (b == ' ') return pushPress(out, Key::Space, extraMods, ' ', b, !(extraMods & mods::kAlt));
    pushPress(out, Key::Other, extraMods, 0, b, !(extraMods & mods::kAlt));
}

// Length of the UTF-8 sequence a lead byte starts (1 for a lone or invalid byte).
size_t utf8Length(unsigned char b) {
    if (b >= 0xF0 && b < 0xF8) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

}  // namespace

void decodeTerminalInput(std::string& bytes, bool final, std::vector<InputEvent>& out) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[pos]);
        if (b != 27) {
            size_t len = utf8Length(b);
            if (pos + len > bytes.size()) {
                if (!final) break;
                len = 1;
            }
            std::string ch = base::fromUtf8(std::string_view(bytes).substr(pos, len));
            plainKey(out, static_cast<unsigned char>(ch.empty() ? '?' : ch[0]), 0);
            pos += len;
            continue;
        }
        if (pos + 1 >= bytes.size()) {
            if (!final) break;
            plainKey(out, 27, 0);
            ++pos;
            continue;
        }
        char next = bytes[pos + 1];
        if (next == '[' || next == 'O') {
            // CSI or SS3: parameters, then a final byte in 0x40..0x7E.
            size_t end = pos + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            if (end >= bytes.size()) {
                if (!final) break;
                pos = bytes.size();
                continue;
            }
            std::string params = bytes.substr(pos + 2, end - pos - 2);
            char fin = bytes[end];
            pos = end + 1;
            int first = 0, second = 0;
            std::sscanf(params.c_str(), "%d;%d", &first, &second);
            Key key = fin == '~' ? tildeKey(first) : letterKey(fin);
            uint8_t m = modifiersOf(fin == '~' ? second : (second ? second : 0));
            if (key != Key::None) pushPress(out, key, m, 0, 0, false);
            continue;
        }
        // Esc followed by a key: that key with Alt.
        pos += 1;
        size_t len = utf8Length(static_cast<unsigned char>(bytes[pos]));
        if (pos + len > bytes.size()) len = 1;
        std::string ch = base::fromUtf8(std::string_view(bytes).substr(pos, len));
        plainKey(out, static_cast<unsigned char>(ch.empty() ? '?' : ch[0]), mods::kAlt);
        pos += len;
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
    ssize_t ignored = ::write(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
    (void)ignored;
    return std::unique_ptr<TtyBackend>(new TtyBackend());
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
    readInput();
    if (m_input.empty()) return;
    decode(out);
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

void TtyBackend::present(const ScreenView& view, uint32_t dirtyRows) {
    std::string out = "\x1b[?25l";
    if (m_repaintAll) dirtyRows = (1u << kScreenRows) - 1;
    m_repaintAll = false;
    for (int r = 0; r < kScreenRows; ++r) {
        if (!(dirtyRows & (1u << r))) continue;
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        int lastAttr = -1;
        std::string cells;
        for (int c = 0; c < kScreenColumns; ++c) {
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
    int column = std::min(view.cursorColumn, kScreenColumns - 1);
    out += "\x1b[0m\x1b[" + std::to_string(view.cursorRow + 1) + ";" + std::to_string(column + 1) + "H";
    out += "\x1b[?25h";
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void TtyBackend::setTitle(std::string_view cp1252Title) {
    std::string out = "\x1b]2;" + base::toUtf8(cp1252Title) + "\x07";
    ssize_t ignored = ::write(STDOUT_FILENO, out.data(), out.size());
    (void)ignored;
}

}  // namespace platform
