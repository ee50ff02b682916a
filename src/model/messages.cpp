#include "model/messages.h"

#include <unordered_map>
#include <utility>

#include "base/log.h"
#include "console/console.h"
#include "console/form.h"
#include "console/menu.h"
#include "console/speech.h"
#include "model/message_catalogue.h"

namespace model {

namespace {

struct Catalogue {
    std::vector<std::pair<std::string, std::string>> entries;  // code, code page 1252 text
    std::unordered_map<std::string_view, size_t> index;        // views into `entries`
};

const Catalogue& catalogue() {
    static const Catalogue built = [] {
        Catalogue c;
        auto sources = messageSources();
        c.entries.reserve(sources.size());
        for (const MessageSource& m : sources) c.entries.emplace_back(m.code, base::fromUtf8(m.utf8Text));
        // emplace keeps the first entry of a code, as the lookup in catalogue order always did.
        for (size_t i = 0; i < c.entries.size(); ++i) c.index.emplace(c.entries[i].first, i);
        return c;
    }();
    return built;
}

void writeLineEnds(int count) {
    for (int i = 0; i < count; ++i) console::write("\r\n");
}

}  // namespace

std::string messageText(std::string_view code) {
    const Catalogue& c = catalogue();
    if (auto found = c.index.find(code); found != c.index.end()) return c.entries[found->second].second;
#ifndef NDEBUG
    // Callers may pass plain text on purpose; a code-like word is most likely a typing slip.
    if (code.size() > 2 && code.starts_with("ZU") && code.find(' ') == std::string_view::npos)
        base::warnOnce(code, "Mensagem desconhecida: " + std::string(code));
#endif
    return std::string(code);
}

bool isMessageCode(std::string_view code) { return catalogue().index.contains(code); }

std::vector<std::string> messageCodes() {
    std::vector<std::string> codes;
    for (const auto& entry : catalogue().entries) codes.push_back(entry.first);
    return codes;
}

void writeMessage(std::string_view code, int newlines) {
    if (newlines < 0) return;
    console::write(messageText(code));
    writeLineEnds(newlines);
}

void speakMessage(std::string_view code, int newlines) {
    writeMessage(code, newlines);
    // The recording is looked for each time: one dropped into the folder while the program
    // runs is heard at once.
    if (!code.empty() && console::soundFileExists(code))
        console::playSoundFile(code);
    else
        console::speakText(messageText(code));
    console::waitWhileSpeaking();
}

uint8_t askMessage(std::string_view code, int newlines, int color) {
    console::setBackColor(color);
    speakMessage(code, 0);
    console::setBackColor(0);
    console::KeyRead key = console::readKey();
    if (key.character == 0) return 0;
    writeLineEnds(1);
    writeLineEnds(newlines);
    return base::upperCaseByte(key.character);
}

void menuAddMessage(console::Menu& menu, std::string_view code) { menu.add(code, messageText(code)); }

void fieldAddMessage(console::Form& form, std::string_view code, std::string& buffer, int capacity,
                     std::string_view options) {
    const std::string sound(code), label = messageText(code);
    if (options.empty())
        form.addField(sound, label, buffer, capacity);
    else
        form.addChoiceField(sound, label, buffer, std::string(options), capacity);
}

std::string yesNoText(bool flag) { return flag ? "SIM" : base::cp1252("NÃO"); }

void clearRightPanel() {
    const console::Screen& screen = console::screen();
    // The cursor is kept by its screen cell: the caller's window may not be the full one.
    const int column = screen.absoluteColumn() + 1;
    const int row = screen.absoluteRow() + 1;
    console::setTextWindow(40, 7, 80, 19);
    console::setBackColor(0);
    console::clearWindow();
    console::setTextWindow(1, 1, console::kColumns, console::kRows);
    console::moveCursor(column, row);
}

}  // namespace model
