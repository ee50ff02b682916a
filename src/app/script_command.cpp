#include "app/script_command.h"

#include <cstdlib>
#include <functional>
#include <string_view>

#include "app/settings.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/field.h"
#include "console/speech.h"
#include "script/ovscript.h"

namespace app {

namespace {

constexpr int kEnter = 13, kEsc = 27;

// Copies the lines the console shows to a file, UTF-8, one line end where the console starts
// a new line. The input field draws and redraws itself where it stands, so the copy follows
// the cursor over the line being written, as the screen does, and hands on each line once it
// is finished: with what it finally shows, trailing blanks left out.
class ConsoleEcho {
public:
    explicit ConsoleEcho(std::FILE* out) : m_out(out) {
        if (!m_out) return;
        s_current = this;
        console::setWriteTap([this](std::string_view bytes) { copy(bytes); });
        // A key script that runs out ends the program from inside a wait, past every
        // destructor: the line in progress must still go out.
        static const bool registered = std::atexit([] {
            if (s_current) s_current->finishLine(false);
        }) == 0;
        (void)registered;
    }
    ~ConsoleEcho() {
        if (!m_out) return;
        console::setWriteTap({});
        finishLine(false);
        s_current = nullptr;
    }
    ConsoleEcho(const ConsoleEcho&) = delete;
    ConsoleEcho& operator=(const ConsoleEcho&) = delete;

private:
    // Called before the console writes `bytes` at its cursor.
    void copy(std::string_view bytes) {
        const int row = console::cursorRow();
        if (m_row != 0 && row != m_row) finishLine(true);
        m_row = row;
        const auto& window = console::screen().textWindow();
        const size_t width = size_t(window.right - window.left + 1);
        size_t column = size_t(console::cursorColumn() - 1);
        for (char c : bytes) {
            switch (c) {
                case '\n':
                    finishLine(true);
                    column = 0;
                    break;
                case '\r': column = 0; break;
                case '\b':
                    if (column > 0 && --column < m_line.size()) m_line[column] = ' ';
                    break;
                default:
                    if (static_cast<uint8_t>(c) < 32) break;
                    if (column >= width) {
                        finishLine(true);
                        column = 0;
                    }
                    if (m_line.size() <= column) m_line.resize(column + 1, ' ');
                    m_line[column++] = c;
                    break;
            }
        }
    }

    void finishLine(bool lineEnd) {
        const size_t end = m_line.find_last_not_of(' ');
        const std::string text = base::toUtf8(m_line.substr(0, end == std::string::npos ? 0 : end + 1));
        m_line.clear();
        m_row = 0;
        std::fwrite(text.data(), 1, text.size(), m_out);
        if (lineEnd) std::fputc('\n', m_out);
        std::fflush(m_out);
    }

    static inline ConsoleEcho* s_current = nullptr;
    std::FILE* m_out;
    std::string m_line;  // code page 1252, as the console holds it
    int m_row = 0;       // the console row of m_line; 0 until something is written
};

void startSpeech() {
    const ProgramSettings settings = readProgramSettings();
    console::speechStartup();
    console::speechInit(0, settings.messageSoundDirectory);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

int runScriptCommand(const std::string& systemPath, const std::string& label, std::FILE* echo) {
    ConsoleEcho copy(echo);
    startSpeech();
    script::scriptReset();
    const std::string name = base::fromSystemPath(systemPath);
    const script::RunResult result = script::runScriptFile(name, base::fromUtf8(label));
    console::speechShutdown();
    // Errors inside the script were written by the script itself; only a script that did not
    // run at all needs a word here.
    switch (result.code) {
        case script::RUN_OK: return 0;
        case script::RUN_FAILED: return 1;
        case script::RUN_UNREADABLE: base::warn("Erro na leitura do script " + inQuotes(name)); break;
        case script::RUN_NO_LABEL:
            base::warn(base::cp1252("o rótulo ") + inQuotes(base::fromUtf8(label)) +
                       base::cp1252(" não existe no script ") + inQuotes(name));
            break;
        default:
            base::warn("O script " + inQuotes(name) + base::cp1252(" apresenta erros sintáticos (linha ") +
                       std::to_string(result.line) + ")");
            break;
    }
    return 1;
}

int runInteractiveCommand(std::FILE* echo) {
    ConsoleEcho copy(echo);
    startSpeech();
    script::scriptReset();
    for (;;) {
        std::string line;
        int key = 0;
        const int column = console::cursorColumn(), row = console::cursorRow();
        do key = console::editFieldToEdge(line, column, row, false, 255);
        while (key != kEnter && key != kEsc);
        console::write("\r\n");
        if (key == kEsc || base::trimBlanks(line).empty()) break;
        script::executeInteractiveLine(line);
    }
    console::speechShutdown();
    return 0;
}

}  // namespace app
