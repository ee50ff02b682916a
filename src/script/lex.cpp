#include "script/lex.h"

#include <algorithm>
#include <string>

#include "script/errors.h"

namespace script {

namespace {

// The bytes 192-255 in order; '.' marks the few with no plain letter (Æ, ×, Ø, æ, ð, ÷, ø),
// which are not allowed in a script at all.
constexpr std::string_view kUpperHalfLetters =
    "AAAAAA.CEEEEIIIIDNOOOOO..UUUUYPSAAAAAA.CEEEEIIII.NOOOOO..UUUUYPY";
static_assert(kUpperHalfLetters.size() == 64);

constexpr std::array<unsigned char, 256> makeClassTable() {
    std::array<unsigned char, 256> table{};  // invalid unless given a class below
    table[9] = table[13] = table[32] = 32;
    table[10] = 10;
    for (int b = 33; b <= 96; ++b) table[b] = static_cast<unsigned char>(b);
    for (int b = 123; b <= 126; ++b) table[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<unsigned char>(b - 32);
    for (int i = 0; i < 64; ++i)
        table[192 + i] = kUpperHalfLetters[i] == '.' ? 0 : static_cast<unsigned char>(kUpperHalfLetters[i]);
    return table;
}

constexpr std::array<unsigned char, 256> kClass = makeClassTable();

constexpr unsigned char kBlank = 32;

unsigned char classOf(char c) { return kClass[static_cast<unsigned char>(c)]; }

bool isLetter(unsigned char cls) { return cls >= 'A' && cls <= 'Z'; }
bool isDigit(unsigned char cls) { return cls >= '0' && cls <= '9'; }
bool continuesName(unsigned char cls) { return isLetter(cls) || isDigit(cls) || cls == '$' || cls == '_'; }

// The lines the loader keeps for their numbering only: continuations, and the comment forms.
bool isSkippedLine(std::string_view line) {
    return !line.empty() && (line[0] == '&' || line[0] == '*' || line[0] == '/' || line[0] == ';');
}

ScannedToken endOfLineAt(uint32_t offset) {
    ScannedToken t;
    t.text = "EOL";
    t.start = t.end = offset;
    return t;
}

// A character that cannot start a token ("!", "?", ...) is left where it is: the line reads as
// ended there, and reading on finds the same character again.
bool isStop(const ScannedToken& t) { return t.kind == TK_EOL && t.text.empty(); }

// Reads one token of `src` (the line up to its end) from `pos`, as the scanner always has.
ScannedToken scanOne(std::string_view src, size_t& pos) {
    ScannedToken t;
    const size_t n = src.size();
    while (pos < n) {
        const unsigned char cls = classOf(src[pos]);
        if (cls == kBlank) {
            ++pos;
        } else if (cls == 0) {
            t.messages.push_back("Caractere inv\xE1lido (#" +
                                 std::to_string(static_cast<unsigned char>(src[pos])) + ")");
            ++pos;
        } else {
            break;
        }
    }
    t.leadingMessages = static_cast<uint32_t>(t.messages.size());
    t.start = static_cast<uint32_t>(pos);
    if (pos >= n) {
        t.text = "EOL";
        t.end = t.start;
        return t;
    }

    auto followedBy = [&](size_t offset, char c) { return pos + offset < n && src[pos + offset] == c; };
    auto operatorToken = [&](OperatorCode op, size_t length) {
        t.kind = TK_OPERATOR;
        t.op = op;
        pos += length;
    };
    auto simple = [&](TokenKind kind, size_t length) {
        t.kind = kind;
        pos += length;
    };
    auto comment = [&](size_t length) {
        t.text = std::string(src.substr(pos, length));
        pos = n;
    };

    bool textSet = false;
    const unsigned char first = classOf(src[pos]);
    if (first == '"' || first == '\'') {
        const char quote = src[pos++];
        t.kind = TK_STRING;
        for (;;) {
            if (pos >= n) {
                t.messages.emplace_back("Faltou delimitar o fim da cadeia");
                break;
            }
            const char c = src[pos++];
            if (c != quote) {
                t.value += c;
            } else if (pos < n && src[pos] == quote) {
                t.value += quote;
                ++pos;
            } else {
                break;
            }
        }
    } else if (first == '$' || first == '@' || first == '_' || isLetter(first)) {
        t.kind = first == '@' ? TK_LABEL : TK_IDENT;
        t.value += static_cast<char>(first);
        ++pos;
        while (pos < n && continuesName(classOf(src[pos]))) t.value += static_cast<char>(classOf(src[pos++]));
    } else if (isDigit(first)) {
        // Unsigned, so that a literal too long for 32 bits wraps as the language says it does.
        uint32_t number = 0;
        while (pos < n && isDigit(classOf(src[pos]))) number = number * 10u + (classOf(src[pos++]) - '0');
        t.kind = TK_INTEGER;
        t.number = static_cast<int32_t>(number);
    } else {
        switch (first) {
            case '*':
                if (followedBy(1, '=') && followedBy(2, '*')) operatorToken(OP_CONTAINS, 3);
                else if (followedBy(1, '=')) operatorToken(OP_ENDS, 2);
                else operatorToken(OP_MUL, 1);
                break;
            case '=':
                if (followedBy(1, '*')) operatorToken(OP_STARTS, 2);
                else operatorToken(OP_EQ, 1);
                break;
            case '<':
                if (followedBy(1, '=')) operatorToken(OP_LE, 2);
                else if (followedBy(1, '>')) operatorToken(OP_NE, 2);
                else operatorToken(OP_LT, 1);
                break;
            case '>':
                if (followedBy(1, '=')) operatorToken(OP_GE, 2);
                else operatorToken(OP_GT, 1);
                break;
            case '+': operatorToken(OP_ADD, 1); break;
            case '-': operatorToken(OP_SUB, 1); break;
            case '%': operatorToken(OP_MOD, 1); break;
            case '^': operatorToken(OP_POW, 1); break;
            case '|': operatorToken(OP_BAR, 1); break;
            case '.':
                if (followedBy(1, '.')) operatorToken(OP_RANGE, 2);
                else simple(TK_DOT, 1);
                break;
            case '/':
                if (followedBy(1, '/')) {
                    comment(2);
                    textSet = true;
                } else {
                    operatorToken(OP_DIV, 1);
                }
                break;
            case ';':
                comment(1);
                textSet = true;
                break;
            case ':':
                if (followedBy(1, '=')) simple(TK_ASSIGN, 2);
                else simple(TK_COLON, 1);
                break;
            case '#': simple(TK_HASH, 1); break;
            case '&': simple(TK_AMPERSAND, 1); break;
            case '(': simple(TK_OPEN_PAREN, 1); break;
            case ')': simple(TK_CLOSE_PAREN, 1); break;
            case '[': simple(TK_OPEN_BRACKET, 1); break;
            case ']': simple(TK_CLOSE_BRACKET, 1); break;
            case '{': simple(TK_OPEN_BRACE, 1); break;
            case '}': simple(TK_CLOSE_BRACE, 1); break;
            case ',': simple(TK_COMMA, 1); break;
            default: break;  // a stop character: not consumed, empty text
        }
    }
    if (!textSet) t.text = std::string(src.substr(t.start, pos - t.start));
    t.end = static_cast<uint32_t>(pos);
    return t;
}

// The token after skipLine (and before the first scanToken): kind end of line, empty text.
const ScannedToken g_lineSkipped;
inline const ScannedToken& lineSkipped() { return g_lineSkipped; }

void reportMessages(const ScannedToken& t, size_t from) {
    for (size_t i = from; i < t.messages.size(); ++i) reportScannerMessage(tokenRec().lineNumber, t.messages[i]);
}

// Makes token `index` the current one. A stop character stays the next token to deliver.
void deliver(TokenRec& r, int32_t index, size_t firstMessage) {
    const ScannedToken& t = r.line->tokens[index];
    r.token = &t;
    r.next = isStop(t) ? index : index + 1;
    reportMessages(t, firstMessage);
}

}  // namespace

unsigned char charClass(unsigned char byte) { return kClass[byte]; }

std::string foldName(std::string_view text) {
    std::string folded(text.size(), '\0');
    std::transform(text.begin(), text.end(), folded.begin(), [](char c) { return static_cast<char>(classOf(c)); });
    return folded;
}

namespace {

// The precedence level of a binary operator (0 the range, 1 OU, 2 E, 3 comparisons, 4 "+" "-",
// 5 "*" "/" "%", 6 "^"), worked out once per token instead of at every evaluation.
void noteBinaryOperator(ScannedToken& t) {
    if (t.kind == TK_IDENT) {
        if (t.value == "OU") t.binaryOp = OP_OR, t.binaryLevel = 1;
        if (t.value == "E") t.binaryOp = OP_AND, t.binaryLevel = 2;
        return;
    }
    if (t.kind != TK_OPERATOR) return;
    switch (t.op) {
        case OP_RANGE: t.binaryLevel = 0; break;
        case OP_ADD:
        case OP_SUB: t.binaryLevel = 4; break;
        case OP_MUL:
        case OP_DIV:
        case OP_MOD: t.binaryLevel = 5; break;
        case OP_POW: t.binaryLevel = 6; break;
        default:
            if (t.op >= OP_EQ && t.op <= OP_ENDS) t.binaryLevel = 3;
            break;
    }
    if (t.binaryLevel >= 0) t.binaryOp = t.op;
}

std::shared_ptr<const LineTokens> finished(std::shared_ptr<LineTokens> line) {
    for (ScannedToken& t : line->tokens) {
        t.plain = t.messages.empty() && !isStop(t);
        noteBinaryOperator(t);
    }
    return line;
}

}  // namespace

std::shared_ptr<const LineTokens> scanLine(std::string_view line) {
    auto result = std::make_shared<LineTokens>();
    std::vector<ScannedToken>& tokens = result->tokens;
    // An LF inside the text ends the line there, as the stored line's own LF does.
    std::string_view src = line.substr(0, std::min(line.find('\n'), line.size()));
    if (isSkippedLine(src)) {
        tokens.push_back(endOfLineAt(static_cast<uint32_t>(src.size())));
        return finished(std::move(result));
    }
    size_t pos = 0;
    for (;;) {
        tokens.push_back(scanOne(src, pos));
        const ScannedToken& t = tokens.back();
        if (t.kind != TK_EOL) continue;
        // After "//" or ";" the scanner stands at the line end, where it finds "EOL"; a stop
        // character is only left behind by skipLine.
        if (t.text != "EOL") tokens.push_back(endOfLineAt(static_cast<uint32_t>(src.size())));
        break;
    }
    return finished(std::move(result));
}

TokenRec g_tokenRec;

void setLine(int32_t lineNumber, std::string_view text, const std::shared_ptr<const LineTokens>& tokens) {
    TokenRec& r = tokenRec();
    r.lineNumber = lineNumber;
    if (tokens) {
        r.line = tokens.get();
        if (r.owned) r.owned.reset();
    } else {
        r.owned = scanLine(text);
        r.line = r.owned.get();
    }
    r.lineText = text;
    r.tokens = r.line->tokens.data();
    r.count = static_cast<int32_t>(r.line->tokens.size());
    r.mark = -1;
    r.next = 0;
    r.token = &lineSkipped();
}

TokenKind scanTokenSlowly() {
    TokenRec& r = tokenRec();
    if (!r.line || r.line->tokens.empty()) {
        r.token = &lineSkipped();
        return TK_EOL;
    }
    const auto& tokens = r.line->tokens;
    const int32_t last = static_cast<int32_t>(tokens.size()) - 1;
    r.next = std::max(r.next, 0);
    if (r.next > last || r.token == &tokens[r.next]) {
        // At the line end, or on a stop character already read: nothing new is met there.
        r.token = &tokens[std::min(r.next, last)];
        return r.token->kind;
    }
    deliver(r, r.next, 0);
    return r.token->kind;
}

void markToken() {
    TokenRec& r = tokenRec();
    if (!r.line || r.line->tokens.empty()) return;
    const auto& tokens = r.line->tokens;
    // The current token is one of the line's, or the line end that skipLine left.
    r.mark = r.token == &lineSkipped() ? static_cast<int32_t>(tokens.size()) - 1
                                       : static_cast<int32_t>(r.token - tokens.data());
}

void rescanFromMark() {
    TokenRec& r = tokenRec();
    if (r.mark < 0 || !r.line || r.mark >= static_cast<int32_t>(r.line->tokens.size())) return;
    // Going back to the token's start passes no blanks: only what lies inside the token is met
    // again.
    deliver(r, r.mark, r.line->tokens[r.mark].leadingMessages);
}

void skipLine() {
    TokenRec& r = tokenRec();
    r.token = &lineSkipped();
    r.next = r.line ? static_cast<int32_t>(r.line->tokens.size()) - 1 : 0;  // the line end
}

bool isWord(std::string_view keyword) {
    const TokenRec& r = tokenRec();
    return r.token && r.token->kind == TK_IDENT && r.token->value == keyword;
}

std::string_view restOfLine() {
    const TokenRec& r = tokenRec();
    std::string_view text = r.lineText.substr(0, std::min(r.lineText.find('\n'), r.lineText.size()));
    if (!r.token || r.token == &lineSkipped()) return text.substr(text.size());
    return text.substr(std::min<size_t>(r.token->start, text.size()));
}

}  // namespace script
