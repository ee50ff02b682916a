/*
 * Implements the console script commands ESCREVE, LE, FALA and SIMBOLOS, and registers every
 * simple command name of the language. registerCommands binds each name in kSimpleCommands to the
 * routine that routineFor finds in the console, file, data or media families, or to notAvailable
 * when none has it. Each command reads its arguments straight from the token stream with tok(),
 * scanToken() and evalExpression(). Reading and writing commands set currentSlot().ioStatus, which
 * a script can test. A command that returns false, usually after reportError, fails its line.
 */
#include "script/command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/field.h"
#include "console/speech.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/files.h"
#include "script/interp.h"
#include "script/json.h"
#include "script/lex.h"
#include "script/screen.h"
#include "script/symbol_table.h"

namespace script {

namespace {

// --- ESCREVE -----------------------------------------------------------------------------------

// No screen line, file record or message is wider than this; a larger width is taken as it,
// so that a wild number cannot fill the memory with blanks.
constexpr int64_t kMaxItemWidth = 4096;

// The width's sign picks the side: a positive width pads on the right and a negative one on the
// left. For example "ab" at width 5 gives "ab   ", and at -5 gives "   ab". The magnitude is taken
// as int64 so that the lowest int32 does not overflow when negated, and it is then capped at
// kMaxItemWidth. Text already as wide as the width is returned unchanged.
std::string padded(std::string text, int32_t width) {
    const int64_t magnitude = width < 0 ? -static_cast<int64_t>(width) : width;
    const size_t want = static_cast<size_t>(std::min(magnitude, kMaxItemWidth));
    if (text.size() >= want) return text;
    const std::string blanks(want - text.size(), ' ');
    return width < 0 ? blanks + text : text + blanks;
}

// An invalid value is written as nothing, so a failed item leaves no text of its own in the line.
std::string itemText(const ScriptValue& v) { return v.isInvalid() ? std::string() : toText(v); }

// When muted, the line end comes from a separate newLine call. Otherwise the text goes out by
// printLine or printSpoken, and the call then waits for speech to finish, so the next command does
// not talk over it.
void writeToConsole(std::string_view text, bool mute, bool lineEnd) {
    if (mute) {
        printSilent(text);
        if (lineEnd) newLine();
        return;
    }
    if (lineEnd)
        printLine(text);
    else
        printSpoken(text);
    console::waitWhileSpeaking();
}

// Where ESCREVE sends its lines: the console, or a descriptor. A descriptor that fails is
// reported once, however many lines were to follow.
struct EscreveOutput {
    // The descriptor number comes from "#n" in the command.
    int descriptor = -1;  // -1: the console
    bool mute = false;
    // This is set by the first failed write. Every later put to the same descriptor is dropped,
    // which keeps the error to one report.
    bool failed = false;

    void put(std::string_view text, bool lineEnd) {
        if (descriptor < 0) {
            writeToConsole(text, mute, lineEnd);
            return;
        }
        if (failed) return;
        if (!writeDescriptor(descriptor, text, lineEnd)) {
            failed = true;
            // Setting the status to 1 lets the script detect the failed write after the line has
            // ended.
            currentSlot().ioStatus = 1;
            reportError("Erro no processamento do arquivo #" + std::to_string(descriptor));
        }
    }
};

// The syntax is ESCREVE [#n[,]] [MUDO] followed by either LISTA list [separator] or items
// separated by commas, each with an optional ":width". A trailing "&" keeps the line open. The
// status is reset first, so it reflects only this command.
bool commandEscreve() {
    currentSlot().ioStatus = 0;
    EscreveOutput out;
    if (tok().kind() == TK_HASH) {
        int number = 0;
        if (!readDescriptorNumber(number)) return false;
        // A number with no open file behind it sets the status, reports the error and skips the
        // rest of the line.
        if (!descriptorInUse(number)) {
            currentSlot().ioStatus = 1;
            reportError("Erro no processamento do arquivo #" + std::to_string(number));
            skipLine();
            return false;
        }
        out.descriptor = number;
        if (tok().kind() == TK_COMMA) scanToken();
    }
    if (isWord("MUDO")) {
        out.mute = true;
        scanToken();
    }
    // A list with a separator is written as one line, so [1,2] with "-" gives "1-2". A list
    // without a separator is written one element per line. An empty list with a separator still
    // writes an empty line.
    if (isWord("LISTA")) {
        scanToken();
        ScriptValue list = evalExpression(1);
        if (!list.isList()) {
            reportError("Esperava uma lista para ser escrita");
            return false;
        }
        std::string separator;
        bool joined = false;
        if (tok().kind() != TK_EOL) {
            ScriptValue s = evalExpression(1);
            if (!s.isString()) {
                reportError("Esperava uma cadeia como separador");
                return false;
            }
            separator = s.text();
            joined = true;
        }
        // Inside a list, an invalid element shows as "?". A plain item that is invalid shows as
        // empty text instead.
        auto element = [](const ScriptValue& v) { return v.isInvalid() ? std::string("?") : toText(v); };
        const List elements = list.listValue();
        if (joined) {
            std::string text;
            for (size_t i = 0; i < elements.size(); ++i) {
                if (i) text += separator;
                text += element(elements[i]);
            }
            out.put(text, true);
        } else {
            for (const ScriptValue& v : elements) out.put(element(v), true);
        }
        return true;
    }
    std::string text;
    // The items are joined by single blanks. For example ESCREVE "a":3, 5 builds "a  " then " "
    // then "5", which gives "a   5".
    while (tok().kind() != TK_EOL && !isAmpersand()) {
        std::string item = itemText(evalExpression(1));
        if (tok().kind() == TK_COLON) {
            scanToken();
            ScriptValue width = toInteger(evalExpression(1));
            // A width that does not convert to an integer leaves the item unpadded, without any
            // error.
            if (width.isInteger()) item = padded(std::move(item), width.integerValue());
        }
        text += item;
        // A token other than a comma ends the items. Only a following "&" is looked at after that.
        if (tok().kind() != TK_COMMA) break;
        scanToken();
        text += ' ';
    }
    bool lineEnd = true;
    if (isAmpersand()) {
        lineEnd = false;
        scanToken();
    }
    // A function that failed inside an item has said why; half a line would only confuse.
    if (currentLineFailing()) return false;
    out.put(text, lineEnd);
    return true;
}

// --- FALA ----------------------------------------------------------------------------------------

bool commandFala() {
    // FALA with nothing to say stops any current speech. Otherwise the text is spoken, and the
    // command waits for it to end unless "&" cleared items->wait.
    const auto items = readSpokenItems(msg("Expressão inválida para o comando FALA"));
    if (!items) return false;
    if (items->text.empty()) {
        console::stopSpeech();
        return true;
    }
    console::speakText(items->text);
    if (items->wait) console::waitWhileSpeaking();
    return true;
}

// --- LE ------------------------------------------------------------------------------------------

// A key as LE stores it: the character when printable, "#" and the code of a control key,
// "#0#" and the second code of an extended key.
std::string keyText(uint8_t first, bool mute) {
    // An extended key makes this read its second code at once, so "#0#" followed by that code is
    // stored. Enter (13) becomes "#13", and a printable key is stored as itself.
    if (first == 0) {
        const uint8_t second = console::readChar();
        return "#0#" + std::to_string(second);
    }
    (void)mute;
    if (first < 32) return "#" + std::to_string(first);
    return std::string(1, static_cast<char>(first));
}

// A line typed without echo on the screen (SENHA): Backspace takes back, Enter ends.
std::string readHidden() {
    // Extended keys are consumed and ignored. Esc throws away everything typed so far, and other
    // control bytes are dropped.
    std::string text;
    while (true) {
        const uint8_t c = console::readChar();
        if (c == 13) break;
        if (c == 0) {
            console::readChar();
            continue;
        }
        if (c == 8) {
            if (!text.empty()) text.pop_back();
        } else if (c == 27) {
            text.clear();
        } else if (c >= 32) {
            text += static_cast<char>(c);
        }
    }
    // Nothing is echoed while typing, so the cursor is moved to a new line explicitly once Enter
    // ends the input.
    newLine();
    return text;
}

// MUDO switches typing echo off only for this read, and the echo setting that was in force before
// is restored afterwards.
std::string readTypedLine(bool mute, bool hidden) {
    if (hidden) return readHidden();
    if (!mute) return console::readLineEdited();
    const bool echo = console::typingEcho();
    console::setTypingEcho(false);
    std::string line = console::readLineEdited();
    console::setTypingEcho(echo);
    return line;
}

// LE from a descriptor. The status tells how the reading went: 1 when the data had ended
// before anything was read (the variable then receives the empty text, or the empty list) or
// the descriptor failed, 0 otherwise.
struct DescriptorRead {
    // These are the LE modifiers that apply to a descriptor. oneKey comes from a trailing "&", and
    // terminator applies only to LISTA.
    bool upper = false;
    bool integer = false;
    bool list = false;
    bool json = false;
    bool oneKey = false;
    bool hasTerminator = false;
    std::string terminator;
};

bool readFromDescriptor(int n, const AssignTarget& target, const DescriptorRead& how) {
    // Upper-casing happens before the integer check. Text that does not parse as an integer is
    // stored as a string, not refused.
    auto shaped = [&](std::string text) {
        if (how.upper) text = base::upperCaseText(text);
        if (how.integer) {
            if (auto number = parseIntegerText(text)) return ScriptValue::integer(*number);
        }
        return ScriptValue::string(std::move(text));
    };
    ScriptValue value;
    bool ended = false;
    if (how.json) {
        // readJson pulls lines from the descriptor on demand. An invalid result is counted as the
        // data having ended.
        value = readJson([n]() { return readDescriptorLine(n); });
        ended = value.isInvalid();
    } else if (how.list) {
        List lines;
        while (true) {
            std::optional<std::string> line = readDescriptorLine(n);
            if (!line) {
                // The end of data counts only when no line was read at all. A terminator line is
                // consumed but not stored.
                ended = lines.empty();
                break;
            }
            if (how.hasTerminator && *line == how.terminator) break;
            lines.push_back(ScriptValue::string(how.upper ? base::upperCaseText(*line) : std::move(*line)));
        }
        value = ScriptValue::list(std::move(lines));
    } else if (how.oneKey) {
        const std::optional<uint8_t> byte = readDescriptorByte(n);
        ended = !byte;
        value = shaped(byte ? std::string(1, static_cast<char>(*byte)) : std::string());
    } else {
        std::optional<std::string> line = readDescriptorLine(n);
        ended = !line;
        value = shaped(line ? std::move(*line) : std::string());
    }
    // The status is 1 when the data ended or the descriptor failed, and 0 otherwise.
    currentSlot().ioStatus = ended || descriptorFailed(n) ? 1 : 0;
    // A failed descriptor is reported, but the line still succeeds so that the script can go on
    // and test the status.
    if (descriptorFailed(n)) {
        reportError("Erro no processamento do arquivo #" + std::to_string(n));
        return true;
    }
    // Malformed data is the file's fault, not the script's: the script goes on and can test
    // the status.
    if (value.isInvalid()) {
        reportError(msg("Erro de leitura; a variável \"") + target.name + msg("\" não foi alterada"));
        return true;
    }
    // A target that refuses the value fails the line, unlike bad data from the file.
    if (value.isInvalid() || !assignTarget(target, std::move(value))) {
        reportError(msg("Erro de leitura; a variável \"") + target.name + msg("\" não foi alterada"));
        return false;
    }
    return true;
}

// The order is: an optional prompt string, an optional "#n", modifiers, the target variable, a
// terminator string when LISTA is used, and then "&" for a single key.
bool commandLe() {
    currentSlot().ioStatus = 0;
    if (tok().kind() == TK_EOL) {
        // A bare LE waits for a typed line and discards it.
        console::readLineEdited();
        return true;
    }
    std::string prompt;
    if (tok().kind() == TK_STRING) {
        prompt = tok().value();
        scanToken();
    }
    int from = -1;  // the descriptor read from; -1 the keyboard
    if (tok().kind() == TK_HASH) {
        if (!readDescriptorNumber(from)) return false;
        if (!descriptorInUse(from)) {
            reportError(msg("Não há arquivo aberto associado ao descritor #") + std::to_string(from));
            skipLine();
            return false;
        }
        if (tok().kind() == TK_COMMA) scanToken();
    }
    bool edit = false, mute = false, hidden = false, upper = false, integer = false, list = false, json = false;
    // Modifiers may come in any order. The first identifier that is not a modifier ends the loop
    // and is parsed as the target. SENHA also sets mute.
    while (tok().kind() == TK_IDENT) {
        if (isWord("EDITA")) edit = true;
        else if (isWord("MUDO")) mute = true;
        else if (isWord("SENHA")) hidden = mute = true;
        else if (isWord("MAIUSC") || isWord("MAIUSCULA")) upper = true;
        else if (isWord("INTEIRO")) integer = true;
        else if (isWord("LISTA")) list = true;
        else if (isWord("JSON")) json = true;
        else break;
        scanToken();
    }
    // INTEIRO, LISTA and JSON exclude one another. The message calls JSON "DICIONARIO".
    const char* conflict = integer && list && json ? "INTEIRO, LISTA e DICIONARIO"
                           : integer && list       ? "INTEIRO e LISTA"
                           : integer && json       ? "INTEIRO e DICIONARIO"
                           : list && json          ? "LISTA e DICIONARIO"
                                                   : nullptr;
    if (conflict) {
        reportError(std::string("Modificadores ") + conflict + msg(" conflitantes para o comando Lê"));
        return false;
    }
    // Because SENHA sets mute, it is refused here too when reading from a descriptor.
    if (from >= 0 && (mute || edit)) {
        reportError(msg("Os modificadores MUDO, SENHA ou EDITA só se aplicam à leitura do teclado"));
        return false;
    }
    if (tok().kind() != TK_IDENT) {
        reportError(msg("Faltou a variável para leitura"));
        return false;
    }
    AssignTarget target;
    if (!parseTarget(target, true)) return false;
    std::string terminator;
    bool hasTerminator = false;
    // A terminator string is read only after a LISTA target. Without LISTA, a string at this point
    // is not consumed.
    if (list && tok().kind() == TK_STRING) {
        terminator = tok().value();
        hasTerminator = true;
        scanToken();
    }
    bool oneKey = false;
    if (isAmpersand()) {
        oneKey = true;
        scanToken();
    }
    // Reading from a descriptor shows no prompt and ignores the keyboard paths below.
    if (from >= 0) return readFromDescriptor(from, target, {upper, integer, list, json, oneKey, hasTerminator, terminator});
    if (!prompt.empty()) {
        if (mute)
            printSilent(prompt);
        else
            printSpoken(prompt);
    }
    ScriptValue value;
    if (json) {
        // Typed line by line until an empty line, then read as one value.
        if (!mute) printLine(msg("Leitura de JSON. Termine com uma linha em branco."));
        bool finished = false;
        // Each call gives readJson one typed line. The first empty line marks the input as
        // finished.
        value = readJson([&]() -> std::optional<std::string> {
            if (finished) return std::nullopt;
            std::string line = readTypedLine(mute, hidden);
            if (line.empty()) {
                finished = true;
                return std::nullopt;
            }
            return line;
        });
        // The reader may stop before the empty line (its brackets closed): the rest is read
        // up to it, so it does not land on the next LE.
        while (!finished && !readTypedLine(mute, hidden).empty()) {
        }
        if (!mute) printLine(msg("Fim da leitura de JSON."));
    } else if (list) {
        if (!mute) {
            printSpoken("Leitura de lista pelo teclado. ");
            printLine(hasTerminator ? "Termine com uma linha contendo " + terminator
                                    : std::string("Termine com uma linha vazia."));
        }
        List lines;
        while (true) {
            std::string line = readTypedLine(mute, hidden);
            // An empty line ends the list even when a terminator was given.
            if (line.empty() || (hasTerminator && line == terminator)) break;
            lines.push_back(ScriptValue::string(upper ? base::upperCaseText(line) : line));
        }
        if (!mute) printLine("Fim da leitura da lista");
        value = ScriptValue::list(std::move(lines));
    } else {
        std::string text;
        if (oneKey) {
            // A single key is read silently under MUDO, and through readCharSpoken otherwise.
            const uint8_t first = mute ? console::readChar() : console::readCharSpoken();
            text = keyText(first, mute);
        } else if (edit) {
            // EDITA opens a field at the cursor holding the variable's current text, up to 255
            // bytes. An unset or invalid variable starts the field empty. Leaving the field with
            // Esc (27) stores empty text.
            ScriptValue current = targetValue(target);
            text = current.isUndefined() || current.isInvalid() ? std::string() : toText(current);
            const int key = console::editFieldToEdge(text, console::cursorColumn(), console::cursorRow(), false, 255);
            if (key == 27) text.clear();
            newLine();
        } else {
            text = readTypedLine(mute, hidden);
        }
        if (upper) text = base::upperCaseText(text);
        // INTEIRO stores text that does not parse as an integer as a string.
        if (integer) {
            if (auto n = parseIntegerText(text))
                value = ScriptValue::integer(*n);
            else
                value = ScriptValue::string(std::move(text));
        } else {
            value = ScriptValue::string(std::move(text));
        }
    }
    if (value.isInvalid() || !assignTarget(target, std::move(value))) {
        reportError(msg("Erro de leitura; a variável \"") + target.name + msg("\" não foi alterada"));
        return false;
    }
    return true;
}

// --- SIMBOLOS ------------------------------------------------------------------------------------

bool commandSimbolos() {
    // Every line of the symbol listing is printed, and anything after SIMBOLOS on the line is
    // skipped.
    listSymbols([](std::string_view line) { printLine(line); });
    skipLine();
    return true;
}

// --- the table -----------------------------------------------------------------------------------

// Every simple command the language knows; those this version does not carry yet refuse.
constexpr const char* kSimpleCommands[] = {
    "ABRE",     "ACEITA",    "ACIONA",    "AJUDA",     "ANEXA",    "BAIXA",     "BIPA",     "BUSCA",
    "CAPTURA",  "CHECA",     "CLICA",     "CMD",       "CONCATENA", "CONECTA",  "CONVERTE", "COPIA",
    "COR",      "CURSOR",    "DEBUG",     "DESTROI",   "DIGITA",   "DIR",       "DIVIDE",   "ESCREVE",
    "ESPERA",   "EXECUTA",   "FALA",      "FECHA",     "FORM",     "FUNDO",     "HELP",     "IMAGEM",
    "INTERNET", "IP",        "JANELA",    "LE",        "MCI",      "MENU",      "MIDI",     "MOUSE",
    "MSAA",     "MULTIPLICA", "OBSERVA",  "ORDENA",    "PROCURA",  "RANDOMIZA", "RATO",     "REMOVE",
    "RENOMEIA", "REPLICA",   "SENSOR",    "SEPARA",    "SERIAL",   "SERVE",     "SIMBOLOS", "SOLETRA",
    "SOMA",     "SUBSTITUI", "SUBTRAI",   "TELA",      "TOCA",     "TRANSFERE", "TROCA",    "VERSAO",
};

// These are the routines of this file that routineFor finds through consoleCommands().
constexpr CommandBinding kConsoleCommands[] = {
    {"ESCREVE", commandEscreve},
    {"LE", commandLe},
    {"FALA", commandFala},
    {"SIMBOLOS", commandSimbolos},
};

// The families are searched in the order console, file, data, media, and the first binding with
// the same name wins. A name found in none of them gets notAvailable.
CommandRoutine routineFor(std::string_view name) {
    for (auto family : {consoleCommands(), fileCommands(), dataCommands(), mediaCommands()})
        for (const CommandBinding& b : family)
            if (name == b.name) return b.routine;
    return notAvailable;
}

}  // namespace

// The items are joined by single blanks. The first invalid item reports the message passed in as
// `invalid`, skips the rest of the line and returns nothing. A trailing "&" clears wait.
std::optional<SpokenItems> readSpokenItems(std::string_view invalid) {
    SpokenItems items;
    bool any = false;
    while (tok().kind() != TK_EOL && !isAmpersand()) {
        const ScriptValue v = evalExpression(1);
        if (v.isInvalid()) {
            reportError(invalid);
            skipLine();
            return std::nullopt;
        }
        if (any) items.text += ' ';
        items.text += toText(v);
        any = true;
        if (tok().kind() != TK_COMMA) break;
        scanToken();
    }
    if (isAmpersand()) {
        items.wait = false;
        scanToken();
    }
    return items;
}

// This returns the value of the token at the line's mark, which is how a shared routine such as
// notAvailable can name the command that called it. It gives empty text when there is no line or
// the mark is out of range.
std::string commandWord() {
    const TokenRec& t = tokenRec();
    if (t.line && t.mark >= 0 && static_cast<size_t>(t.mark) < t.line->tokens.size())
        return t.line->tokens[static_cast<size_t>(t.mark)].value;
    return {};
}

// Commands whose turn has not come yet say so and fail their line, so that a script never
// believes they worked.
bool notAvailable() {
    // The error names the command, and skipping the line keeps its arguments from being read as
    // further code.
    reportError("Comando " + commandWord() + msg(" não disponível nesta versão"));
    skipLine();
    return false;
}

std::span<const CommandBinding> consoleCommands() { return kConsoleCommands; }

// Flow commands are registered first. Then each name in kSimpleCommands is registered as
// SK_COMMAND with the routine routineFor chose for it.
void registerCommands() {
    registerFlowCommands();
    for (const char* name : kSimpleCommands) registerCommand(name, SK_COMMAND, routineFor(name));
}


}  // namespace script
