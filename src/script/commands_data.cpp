// Strings, lists, numbers, and the console: colours, cursor, screen, menus and forms.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.h"
#include "base/text.h"
#include "console/console.h"
#include "console/form.h"
#include "console/marked_list.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "script/command.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/screen.h"

namespace script {

namespace {

// --- reading arguments -------------------------------------------------------------------------

// Arguments may be separated by blanks or by commas.
void skipComma() {
    // Takes at most one comma after an argument, so "a, b" and "a b" leave the scanner on b alike,
    // and every caller can simply call argument() again.
    if (tok().kind() == TK_COMMA) scanToken();
}

// The next argument, or invalid when the line has ended: evaluating past the end would only
// add the evaluator's "não era esperado" to the command's own message.
ScriptValue argument() {
    // The ampersand stops it too: SEPARA reads a trailing "&" as its trim flag after its two
    // arguments, so reading the separator must not swallow it.
    if (atLineEnd() || isAmpersand()) return {};
    ScriptValue v = evalExpression(1);
    skipComma();
    return v;
}

// Whatever toInteger turns into an integer counts. Anything else gives nullopt, including the
// invalid value argument() returns at the end of the line.
std::optional<int32_t> integerOf(const ScriptValue& v) {
    const ScriptValue n = toInteger(v);
    if (n.isInteger()) return n.integerValue();
    return std::nullopt;
}

// The variable a command stores into, created when new. Says `missing` when no name is
// there; a name that means something else has already been reported by parseTarget.
bool readTarget(AssignTarget& target, std::string_view missing) {
    // Checked before parseTarget so that a line end or a literal where the variable belongs gets
    // the command's own message.
    if (tok().kind() != TK_IDENT) {
        reportError(missing);
        return false;
    }
    if (!parseTarget(target, true)) return false;
    skipComma();
    return true;
}

// Built once on first use and shared by every command that needs a variable name.
const std::string& kNoVariable() {
    static const std::string text = msg("Esperava o nome de uma variável");
    return text;
}

// Characters from..to (1-based, both included) of the text; positions outside it are cut off.
std::string characters(const std::string& text, int64_t from, int64_t to) {
    // Clamping first keeps substr inside the text. With "abcdef": 2..4 gives "bcd", 0..2 gives
    // "ab", 5..99 gives "ef", and 4..2 gives "".
    from = std::max<int64_t>(from, 1);
    to = std::min<int64_t>(to, static_cast<int64_t>(text.size()));
    if (from > to) return {};
    return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// --- ANEXA ---------------------------------------------------------------------------------------

// The variable's list grows where it is, so every value sharing it sees the new elements, as
// with any other change to a list.
bool commandAnexa() {
    // The same message serves a missing variable name and either operand not being a list.
    const std::string refused = msg("O comando ANEXA espera listas como argumentos");
    AssignTarget target;
    if (!readTarget(target, refused)) return false;
    const ScriptValue tail = argument();
    // head holds the variable's list, and elements below is a reference into it, so the insertion
    // needs no assignTarget afterwards.
    ScriptValue head = targetValue(target);
    if (!head.isList() || !tail.isList()) {
        reportError(refused);
        return false;
    }
    // Copied first: a list appended to itself would otherwise grow while it is read.
    const List more = tail.listValue();
    List& elements = head.listValue();
    elements.insert(elements.end(), more.begin(), more.end());
    return true;
}

// --- BIPA ----------------------------------------------------------------------------------------

bool commandBipa() {
    // An absent or non-integer argument gives an empty optional, which never equals 1, so anything
    // but 1 beeps.
    if (integerOf(argument()) == 1)
        console::playClick();
    else
        console::playBeep();
    return true;
}

// --- CMD -----------------------------------------------------------------------------------------

// A text may run CMD on a text that runs CMD again; this bounds how deep that goes.
constexpr int kMaxNestedCmd = 32;
// Raised by BorrowedLineZero's constructor and lowered by its destructor, so it counts only the
// CMD lines now running and falls back on every way out.
int g_nestedCmd = 0;

// Line 0 of the slot as it was before CMD borrowed it, put back on every way out (an abort
// too). The scanner's view of the line that called CMD points into that line when CMD was
// typed at the interactive line, so it is pointed at the restored text.
class BorrowedLineZero {
public:
    explicit BorrowedLineZero(ScriptSlot& s)
        : m_slot(s), m_saved(s.lines[0]), m_currentLine(s.currentLine), m_token(tokenRec()),
          m_tokenOnLineZero(m_token.lineText.data() == s.lines[0].text.data()) {
        ++g_nestedCmd;
    }
    ~BorrowedLineZero() {
        --g_nestedCmd;
        // When the slot has no lines left, the saved line is not put back.
        if (!m_slot.lines.empty()) m_slot.lines[0] = std::move(m_saved);
        m_slot.currentLine = m_currentLine;
        // The record copied at construction is put back, so the caller resumes where it stood
        // after its CMD expression.
        tokenRec() = m_token;
        if (m_tokenOnLineZero && !m_slot.lines.empty()) tokenRec().lineText = m_slot.lines[0].text;
    }
    BorrowedLineZero(const BorrowedLineZero&) = delete;
    BorrowedLineZero& operator=(const BorrowedLineZero&) = delete;

private:
    ScriptSlot& m_slot;
    ScriptLine m_saved;
    int32_t m_currentLine;
    TokenRec m_token;
    bool m_tokenOnLineZero;
};

// The command word of a scanned line, when it is one that opens, ends or steers a block: such
// a line would follow the jumps of a line that has none.
const SymtbEntry* blockCommand(const LineTokens& line) {
    // An optional label and an optional colon are skipped, so a labelled line is judged by the
    // word after its label.
    size_t at = 0;
    if (at < line.tokens.size() && line.tokens[at].kind == TK_LABEL) ++at;
    if (at < line.tokens.size() && line.tokens[at].kind == TK_COLON) ++at;
    if (at >= line.tokens.size() || line.tokens[at].kind != TK_IDENT) return nullptr;
    const InterpState& st = interp();
    // Resolved in the current slot and function, as the executor would resolve that line.
    const SymtbEntry* e = lookupSymbol(st.currentSlot, st.currentFunction, line.tokens[at].value, false);
    // Kinds strictly above SK_IF_ONE_LINE, up to and including SK_END, are refused; SK_IF_ONE_LINE
    // itself is let through.
    if (e && e->kind > SK_IF_ONE_LINE && e->kind <= SK_END) return e;
    return nullptr;
}

bool commandCmd() {
    const std::string expected = msg("Esperava uma cadeia contendo o comando a executar");
    if (atLineEnd()) {
        reportError(expected);
        return false;
    }
    const ScriptValue text = evalExpression(1);
    if (!text.isString()) {
        reportError(expected);
        return false;
    }
    // The line executor says where the line should have ended.
    if (!atLineEnd()) return false;
    // Checked before the guard is built, so at most kMaxNestedCmd (32) CMD lines run inside each
    // other and the 33rd reports the error.
    if (g_nestedCmd >= kMaxNestedCmd) {
        reportError(msg("Comandos CMD encadeados em excesso"));
        return false;
    }
    // An empty text is scanned and run as a single blank instead.
    const std::string source = text.text().empty() ? std::string(" ") : text.text();
    auto tokens = scanLine(source);
    if (const SymtbEntry* block = blockCommand(*tokens)) {
        reportError(msg("O comando \"") + block->name + msg("\" não é válido no comando CMD"));
        return false;
    }
    const int32_t index = interp().currentSlot;
    ScriptSlot& s = slot(index);
    if (s.lines.empty()) return false;
    const BorrowedLineZero borrowed(s);
    ScriptLine line;
    line.text = source;
    line.tokens = std::move(tokens);
    s.lines[0] = std::move(line);
    // Line 0 is the current line while it runs: a one-line SE finds no block to steer, and
    // errors are told without a line number, as for the interactive line.
    s.currentLine = 0;
    // The borrowed line's result becomes CMD's result; the guard's destructor runs after it is
    // taken.
    return executeLine(index, 0);
}

// --- CONCATENA -----------------------------------------------------------------------------------

bool commandConcatena() {
    // One message serves a missing variable and non-string operands of the plain form.
    const std::string strings = msg("O comando CONCATENA aplica-se a cadeias");
    AssignTarget target;
    if (!readTarget(target, strings)) return false;
    // With LISTA the elements are joined into the variable, replacing what it held. For example,
    // ["a", 1, "b"] with separator "-" gives "a-1-b", and with no separator "a1b".
    if (isWord("LISTA")) {
        scanToken();
        const ScriptValue list = argument();
        if (!list.isList()) {
            reportError(msg("Esperava uma lista para concatenar"));
            return false;
        }
        std::string separator;
        // The separator is optional; an integer separator is used as its text.
        if (!atLineEnd()) {
            const ScriptValue s = argument();
            if (!s.isString() && !s.isInteger()) {
                reportError(msg("Esperava uma cadeia como separador"));
                return false;
            }
            separator = toText(s);
        }
        std::string joined;
        const List& elements = list.listValue();
        for (size_t i = 0; i < elements.size(); ++i) {
            // The separator goes only between elements, so an empty list gives "" and a
            // one-element list gives that element's text.
            if (i) joined += separator;
            joined += toText(elements[i]);
        }
        return assignTarget(target, ScriptValue::string(std::move(joined)));
    }
    // In the plain form the argument's text is appended to the variable's text; both must already
    // be strings, and no integer is converted here.
    const ScriptValue tail = argument();
    const ScriptValue head = targetValue(target);
    if (!head.isString() || !tail.isString()) {
        reportError(strings);
        return false;
    }
    return assignTarget(target, ScriptValue::string(head.text() + tail.text()));
}

// --- CONVERTE ------------------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Gives -1 for anything that is not a hex digit in either case, and both decoders then leave the
// escape as written.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// High nibble first: byte 0xE9 with escape '%' appends "%E9".
void appendEscaped(std::string& out, char escape, unsigned char byte) {
    out += escape;
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

// Letters, digits and "-_.~" stay; everything else, the blank too, becomes "%" and two hex
// digits, so the result is safe anywhere in a URL.
std::string encodeUrl(std::string_view text) {
    // Example: "a b/x" gives "a%20b%2Fx".
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            appendEscaped(out, '%', c);
    }
    return out;
}

// "+" is a blank, as forms send it; a "%" without two hex digits stays as it is.
std::string decodeUrl(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The 64 characters in standard base64 order; a character's index is its 6-bit value.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One line, without the line breaks mail puts every 76 characters: the text stays in one
// variable and the decoder takes it either way.
std::string encodeBase64(std::string_view text) {
    std::string out;
    size_t i = 0;
    // Whole groups of three bytes become four characters: "Man" gives "TWFu".
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(text[i])) << 16) | (uint32_t(uint8_t(text[i + 1])) << 8) |
                           uint8_t(text[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kBase64[(n >> shift) & 63];
    }
    // One or two leftover bytes are padded with zero bits and "=". "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    if (i < text.size()) {
        uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) n |= uint32_t(uint8_t(text[i + 1])) << 8;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < text.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Line breaks and other characters outside the alphabet are passed over; "=" ends the data.
std::string decodeBase64(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        // Only the 64 alphabet characters are searched, and a NUL byte is passed over directly.
        const char* at = c ? std::char_traits<char>::find(kBase64, 64, c) : nullptr;
        if (!at) continue;
        // Each character adds six bits. Once eight or more are pending, the top eight become a
        // byte and count keeps the rest, so four characters yield three bytes. Bits shifted out at
        // the top are never needed again.
        bits = (bits << 6) | static_cast<uint32_t>(at - kBase64);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// CR LF ends a line and stays one; "=", control bytes and bytes above 126 are escaped, and so
// is a blank or tab that would end a line; lines are kept within 76 characters by soft breaks.
std::string encodeQuotedPrintable(std::string_view text) {
    std::string out;
    size_t column = 0;
    // column counts characters on the current output line. A piece that would pass 75 goes after a
    // soft break "=\r\n", so no line exceeds 76 with its "=", and a three-character escape is
    // never split.
    auto put = [&](std::string_view piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A CR LF pair is copied as a hard break and resets the column. A lone CR or LF is a
        // control byte and gets escaped, e.g. "=0A".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        // A blank or tab is escaped only when the text ends right after it or CR LF follows: "a
        // \r\nb" becomes "a=20\r\nb".
        const bool endsLine = i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !endsLine);
        if (plain) {
            put(std::string_view(text.data() + i, 1));
        } else {
            std::string escaped;
            appendEscaped(escaped, '=', c);
            put(escaped);
        }
    }
    return out;
}

std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // "=" followed by CR LF or by a lone LF is a soft break and vanishes, "=41" gives "A", and
        // any other "=" is kept. substr at i + 1 does not throw, since i + 1 never exceeds the
        // size.
        if (text.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (text.substr(i + 1, 1) == "\n") {
            i += 1;
        } else if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

bool commandConverte() {
    AssignTarget target;
    if (!readTarget(target, kNoVariable())) return false;
    // The direction word comes right after the variable: PARA encodes into the code, DE decodes
    // from it.
    bool encode;
    if (isWord("PARA")) {
        encode = true;
    } else if (isWord("DE")) {
        encode = false;
    } else {
        reportError(msg("Esperava DE ou PARA"));
        return false;
    }
    scanToken();
    std::string code;
    // The code may be a bare word or a quoted string; either way it is compared in folded form.
    if (tok().kind() == TK_IDENT) {
        code = tok().text();
        scanToken();
    } else if (tok().kind() == TK_STRING) {
        code = tok().value();
        scanToken();
    } else {
        reportError(msg("Esperava o código de conversão"));
        return false;
    }
    const std::string folded = foldName(code);
    // The value is read only after the whole line is parsed, and the result replaces it in the
    // same variable.
    const ScriptValue value = targetValue(target);
    if (!value.isString()) {
        reportError(msg("A variável especificada não contém uma cadeia"));
        return false;
    }
    const std::string& text = value.text();
    std::string converted;
    // UTF and UTF8 name the same conversion; MIME is base64 and QP is quoted-printable, using the
    // helpers above.
    if (folded == "UTF" || folded == "UTF8")
        converted = encode ? base::toUtf8(text) : base::fromUtf8(text);
    else if (folded == "URL")
        converted = encode ? encodeUrl(text) : decodeUrl(text);
    else if (folded == "MIME")
        converted = encode ? encodeBase64(text) : decodeBase64(text);
    else if (folded == "QP")
        converted = encode ? encodeQuotedPrintable(text) : decodeQuotedPrintable(text);
    else {
        // The message shows the code as written, not folded.
        reportError(msg("Código de conversão desconhecido: ") + code);
        return false;
    }
    return assignTarget(target, ScriptValue::string(std::move(converted)));
}

// --- COPIA, TROCA, SUBSTITUI, SEPARA -------------------------------------------------------------

bool commandCopia() {
    const std::string invalid = msg("Operandos inválidos para o comando COPIA");
    AssignTarget target;
    if (!readTarget(target, invalid)) return false;
    // The text may also be an integer, taken as its text: COPIA V "abcdef" 2 4 stores "bcd".
    const ScriptValue text = argument();
    const auto from = integerOf(argument());
    const auto to = integerOf(argument());
    if (!(text.isString() || text.isInteger()) || !from || !to) {
        reportError(invalid);
        return false;
    }
    return assignTarget(target, ScriptValue::string(characters(toText(text), *from, *to)));
}

// From beyond the end appends; from after to inserts before from.
bool commandTroca() {
    AssignTarget target;
    if (!readTarget(target, kNoVariable())) return false;
    const ScriptValue current = targetValue(target);
    if (!current.isString()) {
        reportError(msg("A variável especificada não contém uma cadeia"));
        return false;
    }
    const ScriptValue replacement = argument();
    if (!replacement.isString()) {
        reportError(msg("O terceiro argumento deveria ser a nova cadeia"));
        return false;
    }
    const auto from = integerOf(argument());
    const auto to = integerOf(argument());
    if (!from || !to) {
        reportError(msg("O quarto e quinto argumentos deveriam ser inteiros"));
        return false;
    }
    const std::string& text = current.text();
    const int64_t size = static_cast<int64_t>(text.size());
    // Both bounds are clamped so the substrings stay inside the text; first - 1 never exceeds
    // size, as clamp needs. With "abcdef" and "XY": 3..4 gives "abXYef"; 10..12 gives first 7 and
    // last 6, so "abcdefXY"; 4..2 gives first 4 and last 3, so "abcXYdef".
    const int64_t first = std::clamp<int64_t>(*from, 1, size + 1);
    const int64_t last = std::clamp<int64_t>(*to, first - 1, size);
    std::string result = text.substr(0, static_cast<size_t>(first - 1)) + replacement.text() +
                         text.substr(static_cast<size_t>(last));
    return assignTarget(target, ScriptValue::string(std::move(result)));
}

// From the end toward the start, each search ending before the last replacement, so that
// what was put in is never searched again.
std::string replaceAll(std::string text, const std::string& old, const std::string& with) {
    // An empty pattern would match everywhere, so the text is returned unchanged.
    if (old.empty()) return text;
    size_t limit = text.size();
    // limit >= old.size() also keeps limit - old.size() from wrapping below zero. Example: "aaa"
    // with "aa" replaced by "b" finds position 1 first and gives "ab"; the "a" left before it is
    // too short to search.
    while (limit >= old.size()) {
        const size_t at = text.rfind(old, limit - old.size());
        if (at == std::string::npos) break;
        text.replace(at, old.size(), with);
        limit = at;
    }
    return text;
}

bool commandSubstitui() {
    const std::string three = msg("Esperava três cadeias como argumentos para o comando SUBSTITUI");
    AssignTarget target;
    if (!readTarget(target, three)) return false;
    const ScriptValue old = argument();
    const ScriptValue with = argument();
    const ScriptValue current = targetValue(target);
    if (!current.isString() || !old.isString() || !with.isString()) {
        reportError(three);
        return false;
    }
    // The replacement applies to the variable's current text, and old and with are plain texts,
    // not patterns.
    return assignTarget(target, ScriptValue::string(replaceAll(current.text(), old.text(), with.text())));
}

// An empty separator cuts nothing: the text is the one piece.
bool commandSepara() {
    const std::string invalid = msg("Operandos inválidos para o comando SEPARA");
    AssignTarget target;
    if (!readTarget(target, invalid)) return false;
    const ScriptValue text = argument();
    const ScriptValue separator = argument();
    // Integers are accepted for both and used as their text.
    if (!(text.isString() || text.isInteger()) || !(separator.isString() || separator.isInteger())) {
        reportError(invalid);
        return false;
    }
    bool trim = false;
    // A trailing "&" asks for blanks to be trimmed from each piece; argument() stopped before it.
    if (isAmpersand()) {
        trim = true;
        scanToken();
    }
    const std::string whole = toText(text);
    const std::string cut = toText(separator);
    List pieces;
    auto add = [&](std::string_view piece) {
        pieces.push_back(ScriptValue::string(std::string(trim ? base::trimBlanks(piece) : piece)));
    };
    size_t start = 0;
    if (!cut.empty()) {
        // Example: "a, b,,c" cut by "," gives "a", " b", "" and "c", or with "&" gives "a", "b",
        // "" and "c". A trailing separator leaves a final empty piece, and an empty text gives one
        // empty piece.
        for (size_t at = whole.find(cut); at != std::string::npos; at = whole.find(cut, start)) {
            add(std::string_view(whole).substr(start, at - start));
            start = at + cut.size();
        }
    }
    add(std::string_view(whole).substr(start));
    return assignTarget(target, ScriptValue::list(std::move(pieces)));
}

// --- SOMA, SUBTRAI, MULTIPLICA, DIVIDE -----------------------------------------------------------

enum class Arithmetic { Add, Subtract, Multiply, Divide };

// The decimal digits at the end of the text counted up (positive) or down by n, digit by
// digit; a carry or borrow out of the first of them is lost and no character is added.
std::string countTrailingDigits(std::string text, int64_t n) {
    // first ends at the start of the trailing digit run, so a text with no trailing digits is
    // returned unchanged.
    size_t first = text.size();
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
    const bool up = n >= 0;
    // n comes from a 32-bit argument, so negating it as int64 cannot overflow.
    uint64_t rest = static_cast<uint64_t>(up ? n : -n);
    int carry = 0;
    // n is applied one decimal digit per position from the right, and the loop stops when n and
    // the carry are both spent or the digits run out. "A19" + 3 gives "A22", "A10" - 1 gives
    // "A09", "99" + 1 gives "00", and "A5" + 100 gives "A5", since its only nonzero digit falls
    // beyond the single digit.
    for (size_t i = text.size(); i > first && (rest != 0 || carry != 0); --i) {
        int digit = text[i - 1] - '0';
        const int step = static_cast<int>(rest % 10) + carry;
        rest /= 10;
        digit += up ? step : -step;
        carry = 0;
        if (digit > 9) {
            digit -= 10;
            carry = 1;
        } else if (digit < 0) {
            digit += 10;
            carry = 1;
        }
        text[i - 1] = static_cast<char>('0' + digit);
    }
    return text;
}

bool arithmetic(Arithmetic op, const char* name) {
    // Built only when said: SOMA runs in the tightest loops.
    const auto notInteger = [name] { return msg("O primeiro operando do comando ") + name + msg(" não é inteiro"); };
    // Checked here so the operand message reaches the user; past this point readTarget never
    // reaches its own empty message, and only parseTarget can still fail.
    if (tok().kind() != TK_IDENT) {
        reportError(notInteger());
        return false;
    }
    AssignTarget target;
    if (!readTarget(target, {})) return false;
    const auto n = integerOf(argument());
    if (!n) {
        reportError(msg("O segundo operando do comando ") + name + " deve ser inteiro");
        return false;
    }
    const ScriptValue current = targetValue(target);
    const ScriptValue number = toInteger(current);
    // Whatever toInteger accepts is treated as a number; only when it refuses does the text path
    // below apply.
    if (number.isInteger()) {
        const int64_t a = number.integerValue();
        int64_t b = *n;
        int64_t result = 0;
        switch (op) {
        // The operands are 32-bit, so even the product fits in int64 and the wrap happens only in
        // the cast below. For example, 2147483647 + 1 stores -2147483648.
        case Arithmetic::Add: result = a + b; break;
        case Arithmetic::Subtract: result = a - b; break;
        case Arithmetic::Multiply: result = a * b; break;
        case Arithmetic::Divide:
            if (b == 0) {
                reportError(msg("Divisão por zero evitada"));
                // The error is reported, but the division still goes on with 1, so the variable
                // keeps its value and the command returns what the assignment returns. -2147483648
                // / -1 wraps back to -2147483648.
                b = 1;
            }
            result = a / b;
            break;
        }
        // 32-bit wrap-around, as the language's arithmetic has it.
        return assignTarget(target, ScriptValue::integer(static_cast<int32_t>(static_cast<uint32_t>(result))));
    }
    // A text that is not a number can only be counted through its trailing digits: SOMA V 1 on
    // "file09" gives "file10". MULTIPLICA and DIVIDE on such a text report the first operand as
    // not an integer.
    if (current.isString() && (op == Arithmetic::Add || op == Arithmetic::Subtract)) {
        const int64_t step = op == Arithmetic::Add ? int64_t{*n} : -int64_t{*n};
        return assignTarget(target, ScriptValue::string(countTrailingDigits(current.text(), step)));
    }
    reportError(notInteger());
    return false;
}

// Each passes its own name, used only inside the error messages.
bool commandSoma() { return arithmetic(Arithmetic::Add, "SOMA"); }
bool commandSubtrai() { return arithmetic(Arithmetic::Subtract, "SUBTRAI"); }
bool commandMultiplica() { return arithmetic(Arithmetic::Multiply, "MULTIPLICA"); }
bool commandDivide() { return arithmetic(Arithmetic::Divide, "DIVIDE"); }

// --- ORDENA, PROCURA -----------------------------------------------------------------------------

// Elements of different kinds are not ordered against each other; they go in groups, numbers
// first, then texts, then everything else in the order it had. Within a group the order is
// total and the sort stable, so equal elements keep their order too.
struct SortKey {
    // Group 2 is kept for values that are neither integers nor strings; the comparator finds them
    // all equal, so they keep their order.
    int group = 2;
    int32_t number = 0;
    std::string text;
};

SortKey sortKey(const ScriptValue& v, bool numeric, bool upper) {
    SortKey key;
    if (v.isInteger()) {
        key.group = 0;
        key.number = v.integerValue();
    } else if (v.isString()) {
        if (numeric)
            if (auto n = parseIntegerText(v.text())) {
                key.group = 0;
                key.number = *n;
                return key;
            }
        key.group = 1;
        // MAIUSC changes only the key; the stored texts keep their case.
        key.text = upper ? base::upperCaseText(v.text()) : v.text();
    }
    return key;
}

bool commandOrdena() {
    const std::string expected = msg("Esperava uma lista para ordenar");
    AssignTarget target;
    if (!readTarget(target, expected)) return false;
    ScriptValue list = targetValue(target);
    if (!list.isList()) {
        reportError(expected);
        return false;
    }
    // Modifiers may come in any order and may repeat; the first other word ends the loop and is
    // left unread.
    bool descending = false, numeric = false, upper = false;
    while (tok().kind() == TK_IDENT) {
        if (isWord("DECRESCENTE")) descending = true;
        else if (isWord("NUMERICO")) numeric = true;
        else if (isWord("MAIUSC")) upper = true;
        else break;
        scanToken();
        skipComma();
    }
    List& elements = list.listValue();
    std::vector<SortKey> keys;
    keys.reserve(elements.size());
    for (const ScriptValue& v : elements) keys.push_back(sortKey(v, numeric, upper));
    std::vector<size_t> order(elements.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices means each key is computed once and each element is moved only once.
    // DECRESCENTE reverses order within a group but not the order of the groups. With NUMERICO,
    // ["b", 3, "10", "a", 1] gives [1, 3, "10", "a", "b"]; adding DECRESCENTE gives ["10", 3, 1,
    // "b", "a"].
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const SortKey& a = keys[x];
        const SortKey& b = keys[y];
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0) return descending ? a.number > b.number : a.number < b.number;
        if (a.group == 1) return descending ? a.text > b.text : a.text < b.text;
        return false;
    });
    List sorted;
    sorted.reserve(elements.size());
    for (size_t i : order) sorted.push_back(std::move(elements[i]));
    // Written through listValue() as in ANEXA, with no assignment back.
    elements = std::move(sorted);
    return true;
}

bool commandProcura() {
    AssignTarget target;
    if (!readTarget(target, kNoVariable())) return false;
    const ScriptValue list = argument();
    if (!list.isList()) {
        reportError(msg("O segundo argumento deveria ser uma LISTA"));
        return false;
    }
    // A negative start is treated as 0, and a start past the end finds nothing.
    const auto start = integerOf(argument());
    if (!start) {
        reportError(msg("O terceiro argumento deveria ser a posição na lista"));
        return false;
    }
    const ScriptValue wanted = argument();
    if (!wanted.isInteger() && !wanted.isString()) {
        reportError(msg("O comando PROCURA busca apenas inteiros ou cadeias na lista"));
        return false;
    }
    bool partial = false, upper = false;
    while (tok().kind() == TK_IDENT) {
        if (isWord("PARCIAL")) partial = true;
        else if (isWord("MAIUSC")) upper = true;
        else break;
        scanToken();
        skipComma();
    }
    if ((partial || upper) && !wanted.isString()) {
        reportError(msg("Os modificadores PARCIAL ou MAIUSC aplicam-se apenas à busca de cadeias na lista"));
        return false;
    }
    // With MAIUSC both the needle and each element are upper-cased, so case is ignored; without it
    // the comparison is exact.
    const std::string needle = wanted.isString() ? (upper ? base::upperCaseText(wanted.text()) : wanted.text())
                                                  : std::string();
    auto matches = [&](const ScriptValue& element) {
        // Elements other than integers and strings never match.
        if (!element.isInteger() && !element.isString()) return false;
        if (wanted.isInteger()) return valuesEqual(element, wanted);
        // When a string is wanted, integer elements are compared through their text.
        std::string text = toText(element);
        if (upper) text = base::upperCaseText(text);
        return partial ? text.find(needle) != std::string::npos : text == needle;
    };
    const List& elements = list.listValue();
    // The stored position is the element's 0-based index, or -1 when nothing matches from start
    // onward. For ["x", "ab", "b"] from 0, "b" with PARCIAL stores 1, and without PARCIAL stores
    // 2.
    int32_t found = -1;
    for (size_t i = static_cast<size_t>(std::max<int32_t>(*start, 0)); i < elements.size(); ++i)
        if (matches(elements[i])) {
            found = static_cast<int32_t>(i);
            break;
        }
    return assignTarget(target, ScriptValue::integer(found));
}

// --- DESTROI, DEBUG, RANDOMIZA, VERSAO -----------------------------------------------------------

bool commandDestroi() {
    AssignTarget target;
    if (!readTarget(target, kNoVariable())) return false;
    // Stores the undefined value into the variable, creating the variable if it is new.
    return assignTarget(target, ScriptValue::undefined());
}

bool commandDebug() {
    // "N" or a leading minus sign turns tracing off; any other word, or nothing, turns it on.
    const bool off = isWord("N") || (tok().kind() == TK_OPERATOR && tok().op() == OP_SUB);
    currentSlot().trace = !off;
    printLine(msg(off ? "Depuração desligada" : "Depuração ligada"));
    // The rest of the line is ignored, whatever it holds.
    skipLine();
    return true;
}

bool commandRandomiza() {
    // Any arguments on the line are ignored.
    base::reseedRandomFromClock();
    skipLine();
    return true;
}

// "major" or "major.minor" (a comma also separates them); the minor part is a decimal
// fraction, so 6.30 is 6.3 and 6.10 comes before it.
std::optional<std::pair<uint64_t, std::string>> versionNumber(std::string_view text) {
    text = base::trimBlanks(text);
    size_t i = 0;
    uint64_t major = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Accumulation stops once major reaches 1,000,000,000, so a very long number cannot
        // overflow and still compares as newer than 6.
        if (major < 1'000'000'000) major = major * 10 + static_cast<uint64_t>(text[i] - '0');
        ++i;
    }
    // Without a leading digit there is no version: ".5" and "v6" are refused here, and "6." and
    // "6.3a" below.
    if (i == 0) return std::nullopt;
    std::string fraction;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
        if (fraction.empty()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return std::make_pair(major, fraction);
}

bool commandVersao() {
    const ScriptValue v = argument();
    if (!v.isString()) {
        reportError(msg("Esperava uma cadeia com o número da versão"));
        return false;
    }
    const auto version = versionNumber(v.text());
    if (!version) {
        reportError(v.text() + msg(" não é um número válido de versão"));
        return false;
    }
    // This interpreter is version 6.3.
    const bool newer = version->first > 6 || (version->first == 6 && version->second > "3");
    if (newer) printLine(msg("Cuidado: a versão corrente deste interpretador é 6.3"));
    return true;
}

// --- SOLETRA -------------------------------------------------------------------------------------

bool commandSoletra() {
    const auto items = readSpokenItems(msg("Expressão inválida para o comando SOLETRA"));
    if (!items) return false;
    // An empty text stops any speech in progress instead of spelling.
    if (items->text.empty()) {
        console::stopSpeech();
        return true;
    }
    console::spellText(items->text);
    // wait stays true unless readSpokenItems found a final "&".
    if (items->wait) console::waitWhileSpeaking();
    return true;
}

// --- COR, FUNDO, CURSOR --------------------------------------------------------------------------

bool colourArgument(std::string_view expected, int& colour) {
    // The bits kept below give 0..15: 18 becomes 2, and -1 becomes 15.
    const auto n = integerOf(argument());
    if (!n) {
        reportError(expected);
        return false;
    }
    // The attribute keeps four bits for each colour.
    colour = *n & 15;
    return true;
}

bool commandCor() {
    int colour = 0;
    if (!colourArgument(msg("Esperava o número da COR"), colour)) return false;
    console::setForeColor(colour);
    return true;
}

bool commandFundo() {
    int colour = 0;
    if (!colourArgument(msg("Esperava o número da COR DE FUNDO"), colour)) return false;
    console::setBackColor(colour);
    return true;
}

bool commandCursor() {
    const std::string expected = msg("Esperava valores inteiros para x e y");
    // CAPTURA stores the column into the first variable and the row into the second; otherwise two
    // integers move the cursor, column first.
    if (isWord("CAPTURA")) {
        scanToken();
        AssignTarget x, y;
        if (!readTarget(x, expected) || !readTarget(y, expected)) return false;
        // && stops at the first failed assignment, leaving the row variable unset.
        return assignTarget(x, ScriptValue::integer(console::cursorColumn())) &&
               assignTarget(y, ScriptValue::integer(console::cursorRow()));
    }
    const auto x = integerOf(argument());
    const auto y = integerOf(argument());
    if (!x || !y) {
        reportError(expected);
        return false;
    }
    console::moveCursor(*x, *y);
    return true;
}

// --- TELA ----------------------------------------------------------------------------------------

std::string coordinateMessage(char letter) {
    return msg("Esperava um valor numérico para a coordenada ") + letter + " no comando TELA";
}

// "@x,y" or "@x y": the cursor goes there.
bool moveToCoordinates(std::string_view text) {
    // Drops the first character. A "//" comment and the surrounding blanks are cut off before the
    // numbers are read.
    text.remove_prefix(1);
    if (size_t comment = text.find("//"); comment != std::string_view::npos) text = text.substr(0, comment);
    text = base::trimBlanks(text);
    size_t cut = text.find(',');
    size_t skip = 1;
    // Without a comma, the first blank or tab separates the numbers, and skip stays 0 because
    // trimming removes that blank anyway. "@10, 5" and "@10 5" both move to column 10, row 5.
    if (cut == std::string_view::npos) {
        cut = text.find_first_of(" \t");
        if (cut == std::string_view::npos) cut = text.size();
        skip = 0;
    }
    const auto x = parseIntegerText(base::trimBlanks(text.substr(0, cut)));
    if (!x) {
        reportError(coordinateMessage('X'));
        return false;
    }
    const auto y = parseIntegerText(base::trimBlanks(text.substr(std::min(text.size(), cut + skip))));
    if (!y) {
        reportError(coordinateMessage('Y'));
        return false;
    }
    console::moveCursor(*x, *y);
    return true;
}

bool isScreenWord(std::string_view word) {
    for (std::string_view w : {"LIMPA", "MINIMIZADA", "NORMAL", "TAMANHO", "CARACTERE", "ATRIBUTO"})
        if (word == w) return true;
    return false;
}

// Rows from..to of the text window, in either order, as far as the window has them.
void clearRows(int32_t from, int32_t to) {
    const console::Screen::Window& w = console::screen().textWindow();
    // The range is clamped to 1..rows of the text window: from 30 to 20 in a 25-row window clears
    // rows 20 to 25.
    const int64_t rows = w.bottom - w.top + 1;
    const int64_t first = std::max<int64_t>(std::min(from, to), 1);
    const int64_t last = std::min<int64_t>(std::max(from, to), rows);
    for (int64_t row = first; row <= last; ++row) {
        console::moveCursor(1, static_cast<int>(row));
        console::clearToLineEnd();
    }
    // The cursor ends at the start of the first cleared row; when no row was in range it is not
    // moved.
    if (first <= last) console::moveCursor(1, static_cast<int>(first));
}

// CARACTERE and ATRIBUTO: a variable, then the column and row of a cell of the screen.
bool readCell(AssignTarget& target, int& column, int& row, bool& inside) {
    if (!readTarget(target, kNoVariable())) return false;
    const auto x = integerOf(argument());
    if (!x) {
        reportError(coordinateMessage('X'));
        return false;
    }
    const auto y = integerOf(argument());
    if (!y) {
        reportError(coordinateMessage('Y'));
        return false;
    }
    // Outside the screen, inside is false and column and row are 0, so the caller stores "" or -1
    // instead of reading a cell. Inside, the 1-based coordinates become 0-based for charAt and
    // attrAt.
    inside = *x >= 1 && *x <= console::kColumns && *y >= 1 && *y <= console::kRows;
    column = inside ? *x - 1 : 0;
    row = inside ? *y - 1 : 0;
    return true;
}

bool commandTela() {
    const std::string invalid = msg("Modificadores inválidos para o comando TELA");
    std::string word;
    // After a label token the raw rest of the line is used as coordinates, read as text and not
    // evaluated, and the line is skipped so nothing else scans it.
    if (tok().kind() == TK_LABEL) {
        const std::string text(restOfLine());
        skipLine();
        return moveToCoordinates(text);
    }
    // A known screen word is taken as written. Anything else is evaluated, and a string result may
    // be "@x,y" or a screen word in folded form. A non-string result leaves word empty and ends in
    // the invalid-modifier error.
    if (tok().kind() == TK_IDENT && isScreenWord(tok().value())) {
        word = tok().value();
        scanToken();
    } else if (!atLineEnd()) {
        const ScriptValue v = evalExpression(1);
        if (v.isString()) {
            const std::string_view text = base::trimBlanks(v.text());
            if (text.starts_with('@')) return moveToCoordinates(text);
            word = foldName(text);
        }
    }
    // A comma after the word is optional.
    skipComma();
    if (word == "LIMPA") {
        // LIMPA alone clears the whole window; with two row numbers it clears only those rows.
        if (atLineEnd()) {
            console::clearWindow();
            return true;
        }
        const auto from = integerOf(argument());
        const auto to = integerOf(argument());
        if (!from || !to) {
            reportError(coordinateMessage('Y'));
            return false;
        }
        clearRows(*from, *to);
        return true;
    }
    // The console has no window of its own to hide or bring forward on every backend; where
    // it has none these leave everything as it is.
    if (word == "MINIMIZADA" || word == "NORMAL") return true;
    // TAMANHO stores the fixed console size, kColumns and kRows, not the text window's size.
    if (word == "TAMANHO") {
        const std::string two = msg("Esperava duas variáveis");
        AssignTarget columns, rows;
        if (!readTarget(columns, two) || !readTarget(rows, two)) return false;
        return assignTarget(columns, ScriptValue::integer(console::kColumns)) &&
               assignTarget(rows, ScriptValue::integer(console::kRows));
    }
    if (word == "CARACTERE" || word == "ATRIBUTO") {
        AssignTarget target;
        int column = 0, row = 0;
        bool inside = false;
        if (!readCell(target, column, row, inside)) return false;
        const console::Screen& s = console::screen();
        // CARACTERE stores the cell's character as a one-character string, and ATRIBUTO stores its
        // attribute as an integer.
        if (word == "CARACTERE")
            return assignTarget(target, ScriptValue::string(inside ? std::string(1, static_cast<char>(s.charAt(column, row)))
                                                                   : std::string()));
        return assignTarget(target, ScriptValue::integer(inside ? s.attrAt(column, row) : -1));
    }
    reportError(invalid);
    return false;
}

// --- TRANSFERE -----------------------------------------------------------------------------------

// The most the clipboard exchanges with a script at once.
constexpr size_t kClipboardLimit = 16u << 20;

bool commandTransfere() {
    if (isWord("DE")) {
        scanToken();
        // A failed paste gives an empty text.
        std::string text = console::pasteFromClipboard(kClipboardLimit + 1).value_or(std::string());
        // Without a variable the text is written and said, so it can be heard at once.
        if (atLineEnd()) {
            printLine(text);
            return true;
        }
        AssignTarget target;
        if (!readTarget(target, kNoVariable())) return false;
        return assignTarget(target, ScriptValue::string(std::move(text)));
    }
    if (isWord("PARA")) {
        scanToken();
        const ScriptValue v = argument();
        if (!v.isString()) {
            reportError(msg("Esperava uma cadeia como texto a TRANSFERIR"));
            return false;
        }
        // The limit is 16 << 20, that is 16,777,216 bytes; a longer text is refused before the
        // clipboard is touched.
        if (v.text().size() > kClipboardLimit) {
            reportError("Tamanho excessivo: " + std::to_string(v.text().size()) + " bytes");
            return false;
        }
        // ioStatus is cleared first and set to 1 on failure. The command succeeds either way, so
        // the script carries on and can test the status.
        currentSlot().ioStatus = 0;
        if (!console::copyToClipboard(v.text())) {
            reportError(msg("Não pude copiar para a área de transferência do Windows"));
            currentSlot().ioStatus = 1;
        }
        return true;
    }
    reportError(msg("Esperava DE ou PARA como opção para o comando TRANSFERE"));
    return false;
}

// --- FORM ----------------------------------------------------------------------------------------

constexpr int kMaxScriptFormFields = 32;

struct ScriptFormField {
    std::string value;  // the form edits it where it is: its address must not move
    AssignTarget target;
};

// The script's one form: FORM CRIA makes it anew (an unfinished one is dropped), FORM CAMPO
// adds to it, FORM EDITA or VISUALIZA runs it.
struct ScriptForm {
    // open is true from FORM CRIA until the form runs; count is the number of fields added so far,
    // at most kMaxScriptFormFields.
    bool open = false;
    int count = 0;
    std::array<ScriptFormField, kMaxScriptFormFields> fields;
    // Engaged by FORM CRIA and replaced by the next one. It stays engaged after running, but
    // formReady refuses further use until CRIA runs again.
    std::optional<console::Form> widget;
};

ScriptForm& scriptForm() {
    // A function-local static, made on first use and kept for the whole program, across script
    // unloads and interpreter resets.
    static ScriptForm form;
    return form;
}

// FORM CAMPO, EDITA and VISUALIZA all go through this, so they fail with its message until CRIA
// has run.
bool formReady() {
    if (scriptForm().open) return true;
    reportError(msg("É necessário usar o comando FORM CRIA antes"));
    return false;
}

bool formField() {
    if (!formReady()) return false;
    const std::string noName = msg("Esperava o nome do campo");
    if (atLineEnd()) {
        reportError(noName);
        return false;
    }
    const ScriptValue label = argument();
    if (!label.isString()) {
        reportError(noName);
        return false;
    }
    // The default width is 256, and TAMANHO accepts 1..256; either way at most 255 is passed to
    // the widget.
    int32_t width = 256;
    if (isWord("TAMANHO")) {
        scanToken();
        const auto n = integerOf(argument());
        if (!n || *n < 1 || *n > 256) {
            reportError(msg("Tamanho inválido para o campo ") + label.text());
            return false;
        }
        width = *n;
    }
    AssignTarget target;
    if (!readTarget(target, kNoVariable())) return false;
    std::string choices;
    bool hasChoices = false;
    // LISTA joins the options with "|": ["sim", "não"] becomes "sim|não", offered as a choice
    // field. Any other word after the variable is refused.
    if (isWord("LISTA")) {
        scanToken();
        const ScriptValue list = argument();
        if (!list.isList()) {
            reportError(msg("Esperava uma lista de opções"));
            return false;
        }
        const List& options = list.listValue();
        for (size_t i = 0; i < options.size(); ++i) {
            if (i) choices += '|';
            choices += toText(options[i]);
        }
        hasChoices = true;
    } else if (tok().kind() == TK_IDENT) {
        reportError("O modificador " + tok().text() + msg(" não é aceito pelo comando FORM"));
        return false;
    }
    ScriptForm& form = scriptForm();
    // The limit is checked only after the whole line is parsed, so a 33rd field fails without
    // changing the form.
    if (form.count >= kMaxScriptFormFields) {
        reportError(msg("Número excessivo de campos no formulário"));
        return false;
    }
    ScriptFormField& field = form.fields[static_cast<size_t>(form.count++)];
    const ScriptValue current = targetValue(target);
    // The field starts with the variable's current value when that is an integer or a string, cut
    // to 255 bytes; otherwise it starts empty.
    field.value = current.isInteger() || current.isString() ? toText(current) : std::string();
    if (field.value.size() > 255) field.value.resize(255);
    field.target = std::move(target);
    const int length = std::min<int32_t>(width, 255);
    if (hasChoices)
        form.widget->addChoiceField("", label.text(), field.value, choices, length);
    else
        form.widget->addField("", label.text(), field.value, length);
    return true;
}

// The targets name symbol table entries, and the script that made the form may have been
// unloaded, or the interpreter reset, before it runs; a local's function may have returned.
// Such a variable receives nothing.
bool reachable(const AssignTarget& target) {
    // Walks every created symbol comparing pointers, so target.variable is used only once it is
    // found in the chain, and only as a variable that has a cell.
    for (const SymtbEntry* e = firstSymbol(); e; e = e->nextCreated)
        if (e == target.variable) return e->kind == SK_VARIABLE && variableCell(target.variable) != nullptr;
    return false;
}

bool formRun(bool editable) {
    if (!formReady()) return false;
    ScriptForm& form = scriptForm();
    form.widget->run(editable);
    // The form is closed whatever run did, so fields must be added again after another FORM CRIA.
    form.open = false;
    bool ok = true;
    for (int i = 0; i < form.count; ++i) {
        ScriptFormField& field = form.fields[static_cast<size_t>(i)];
        if (reachable(field.target))
            ok = assignTarget(field.target, ScriptValue::string(std::move(field.value))) && ok;
        // Each field is emptied after use, whether or not its variable received it.
        field = ScriptFormField{};
    }
    form.count = 0;
    return ok;
}

bool commandForm() {
    bool ok;
    if (isWord("CRIA")) {
        scanToken();
        ScriptForm& form = scriptForm();
        // Every field is emptied, not only the previous form's count of them, and a new widget
        // replaces any unfinished one.
        for (ScriptFormField& field : form.fields) field = ScriptFormField{};
        form.count = 0;
        form.open = true;
        form.widget.emplace();
        ok = true;
    } else if (isWord("CAMPO")) {
        scanToken();
        ok = formField();
    } else if (isWord("EDITA") || isWord("VISUALIZA")) {
        // The same run serves both, editable only for EDITA; either way the fields' values are
        // written back.
        const bool editable = isWord("EDITA");
        scanToken();
        ok = formRun(editable);
    } else {
        reportError(msg("Esperava CRIA, CAMPO, EDITA ou VISUALIZA"));
        ok = false;
    }
    // The rest of the line is skipped on every branch, failures included.
    skipLine();
    return ok;
}

// --- MENU ----------------------------------------------------------------------------------------

// The script's one list: MENU CRIA makes it anew, MENU TERMINA empties it.
console::MarkedList& scriptList() {
    // Lives for the whole program, replaced by MENU CRIA and MENU TERMINA.
    static console::MarkedList list;
    return list;
}

bool menuCreate() {
    // Four integers give two corners in any order; they are sorted and clamped to the screen, so
    // (70, 5, 200, 2) gives columns 70..kColumns and rows 2..5.
    std::array<int32_t, 4> bounds{};
    for (int32_t& b : bounds) {
        const auto n = integerOf(argument());
        if (!n) {
            reportError(msg("Esperava quatro expressões numéricas para o comando MENU CRIA"));
            return false;
        }
        b = *n;
    }
    // Kept on the screen: the list pads every row to the rectangle's width.
    const int x1 = std::clamp(std::min(bounds[0], bounds[2]), 1, console::kColumns);
    const int x2 = std::clamp(std::max(bounds[0], bounds[2]), 1, console::kColumns);
    const int y1 = std::clamp(std::min(bounds[1], bounds[3]), 1, console::kRows);
    const int y2 = std::clamp(std::max(bounds[1], bounds[3]), 1, console::kRows);
    scriptList() = console::MarkedList(x1, y1, x2, y2);
    return true;
}

bool menuRun() {
    std::array<AssignTarget, 3> targets;
    size_t count = 0;
    // Up to three variables receive, in order, the chosen entry, the key that ended the choice and
    // the entry's text; fewer variables receive fewer values.
    while (count < targets.size() && tok().kind() == TK_IDENT) {
        if (!parseTarget(targets[count], true)) return false;
        ++count;
        skipComma();
    }
    const console::ListChoice choice = scriptList().select(1, true);
    // A plain key gives "#" and its character code, e.g. "#13"; an extended key gives "#0#" and
    // its extended code, e.g. "#0#72".
    const std::string key = choice.character != 0 ? "#" + std::to_string(choice.character)
                                                  : "#0#" + std::to_string(choice.extended);
    const ScriptValue values[] = {ScriptValue::integer(choice.entry), ScriptValue::string(key),
                                  ScriptValue::string(scriptList().get(choice.entry).text)};
    // Assignment stops at the first failure, leaving later variables unset.
    for (size_t i = 0; i < count; ++i)
        if (!assignTarget(targets[i], values[i])) return false;
    return true;
}

bool commandMenu() {
    if (tok().kind() != TK_IDENT) {
        reportError(msg("Esperava uma opção para o comando MENU"));
        return false;
    }
    if (isWord("CRIA")) {
        scanToken();
        return menuCreate();
    }
    if (isWord("ADICIONA")) {
        scanToken();
        const ScriptValue text = argument();
        if (!text.isString()) {
            reportError(msg("Esperava uma cadeia"));
            return false;
        }
        scriptList().add(text.text());
        return true;
    }
    if (isWord("EXECUTA")) {
        scanToken();
        return menuRun();
    }
    if (isWord("TERMINA")) {
        scanToken();
        // A default-constructed list replaces the old one and its entries.
        scriptList() = console::MarkedList();
        return true;
    }
    // The unknown option is named as written.
    reportError(msg("Opção inválida para o comando MENU: ") + tok().text());
    return false;
}

// Folded spellings paired with their routines, one routine per name.
constexpr CommandBinding kCommands[] = {
    {"ANEXA", commandAnexa},
    {"BIPA", commandBipa},
    {"CMD", commandCmd},
    {"CONCATENA", commandConcatena},
    {"CONVERTE", commandConverte},
    {"COPIA", commandCopia},
    {"COR", commandCor},
    {"CURSOR", commandCursor},
    {"DEBUG", commandDebug},
    {"DESTROI", commandDestroi},
    {"DIVIDE", commandDivide},
    {"FORM", commandForm},
    {"FUNDO", commandFundo},
    {"MENU", commandMenu},
    {"MULTIPLICA", commandMultiplica},
    {"ORDENA", commandOrdena},
    {"PROCURA", commandProcura},
    {"RANDOMIZA", commandRandomiza},
    {"SEPARA", commandSepara},
    {"SOLETRA", commandSoletra},
    {"SOMA", commandSoma},
    {"SUBSTITUI", commandSubstitui},
    {"SUBTRAI", commandSubtrai},
    {"TELA", commandTela},
    {"TRANSFERE", commandTransfere},
    {"TROCA", commandTroca},
    {"VERSAO", commandVersao},
};

}  // namespace

// The span covers the whole table, a constant that lives for the whole program.
std::span<const CommandBinding> dataCommands() { return kCommands; }

}  // namespace script
