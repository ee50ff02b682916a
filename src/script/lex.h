#pragma once

// The scanner. A script line is read again each time it runs; what scanning a line yields
// never changes, so the tokens of a stored line are scanned once and kept (LineTokens), and
// each run replays them, scanner messages included, exactly as a fresh scan would behave.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace script {

enum TokenKind : uint8_t {
    TK_EOL = 0,  // end of line, also "//" or ";" and a character that cannot start a token
    TK_IDENT = 1,
    TK_LABEL = 2,
    TK_INTEGER = 3,
    TK_STRING = 4,
    TK_OPERATOR = 5,
    TK_DOT = 6,
    TK_COMMA = 7,
    TK_ASSIGN = 8,  // ":="
    TK_COLON = 9,
    TK_OPEN_PAREN = 10,
    TK_CLOSE_PAREN = 11,
    TK_OPEN_BRACKET = 12,
    TK_CLOSE_BRACKET = 13,
    TK_OPEN_BRACE = 14,
    TK_CLOSE_BRACE = 15,
    TK_HASH = 16,
    TK_AMPERSAND = 17,
};

// Operator codes (kind TK_OPERATOR); OU and E come as identifiers and the expression parser
// gives them their codes.
enum OperatorCode : uint8_t {
    OP_NONE = 0,
    OP_EQ = 1,         // "="
    OP_NE = 2,         // "<>"
    OP_GT = 3,         // ">"
    OP_GE = 4,         // ">="
    OP_LT = 5,         // "<"
    OP_LE = 6,         // "<="
    OP_CONTAINS = 7,   // "*=*"
    OP_STARTS = 8,     // "=*"
    OP_ENDS = 9,       // "*="
    OP_ADD = 10,       // "+"
    OP_SUB = 11,       // "-"
    OP_MUL = 12,       // "*"
    OP_DIV = 13,       // "/"
    OP_MOD = 14,       // "%"
    OP_POW = 15,       // "^"
    OP_OR = 16,        // OU
    OP_AND = 17,       // E
    OP_RANGE = 18,     // ".."
    OP_BAR = 19,       // "|"
};

// The class of a source byte: 0 invalid, 32 blank, 10 end of line, otherwise the byte with
// letters folded to plain capitals.
unsigned char charClass(unsigned char byte);
// Every character through the class table: "Senão" and "SENAO" are one name.
std::string foldName(std::string_view text);

// One token as the scanner delivers it. Views point into the LineTokens that hold the line.
struct ScannedToken {
    TokenKind kind = TK_EOL;
    uint8_t op = OP_NONE;
    int32_t number = 0;
    std::string value;  // identifiers and labels: the folded name; strings: the contents
    std::string text;   // as written; "EOL" at the end of the line; "//" or ";" for a comment
    uint32_t start = 0; // offsets in the line
    uint32_t end = 0;
    // Scanner messages met while reading this token, reported each time it is delivered.
    std::vector<std::string> messages;
    // How many of the messages were met before the token's first character (invalid bytes
    // among the blanks): going back to the token's start does not meet them again.
    uint32_t leadingMessages = 0;
    // Neither messages nor a stop character: the scanner hands it over at once.
    bool plain = false;
    // The binary operator this token can be and its precedence level (OU and E included,
    // which the expression still accepts only after a truth value); OP_NONE when none.
    uint8_t binaryOp = OP_NONE;
    int8_t binaryLevel = -1;
    // A string literal's value, made once: string bodies are copied before any change, so
    // every run of the line can share it.
    mutable ScriptValue literal;
    // An expression that starts here, compiled once into a tree when it is of the plain kind
    // (see expr): 0 not tried yet, 1 compiled, 2 not of that kind.
    mutable std::shared_ptr<const struct CompiledExpression> compiled;
    mutable uint8_t compileState = 0;
    // Room for the interpreter to remember what a name resolved to, and in which script and
    // function, while the symbol table has not changed since (see expr).
    mutable const void* cachedSymbol = nullptr;
    mutable const void* cachedFunction = nullptr;
    mutable int32_t cachedSlot = -1;
    mutable uint32_t cachedGeneration = 0;
};

// All the tokens of one line, ending with its end-of-line token.
struct LineTokens {
    std::vector<ScannedToken> tokens;
};

// Scans a whole line (without its line end). A line whose first character is "&", "*", "/"
// or ";" is its end-of-line token alone.
std::shared_ptr<const LineTokens> scanLine(std::string_view line);

// The scanner's state: one current instance; the structure check and the JSON reader save a
// copy and restore it.
struct TokenRec {
    int32_t lineNumber = 0;
    // The line's tokens: a stored line keeps its own (they live as long as the script stays
    // loaded); a line scanned on the spot is owned here.
    const LineTokens* line = nullptr;
    std::shared_ptr<const LineTokens> owned;
    std::string_view lineText;
    int32_t mark = -1;       // token index to rescan from, -1 none
    int32_t next = 0;        // index of the token the next scanToken delivers
    const ScannedToken* token = nullptr;  // the current token (never null after setLine)
    const ScannedToken* tokens = nullptr;  // the line's tokens, for the fast path
    int32_t count = 0;

    TokenKind kind() const { return token->kind; }
    uint8_t op() const { return token->op; }
    int32_t number() const { return token->number; }
    const std::string& value() const { return token->value; }
    const std::string& text() const { return token->text; }
};

extern TokenRec g_tokenRec;
inline TokenRec& tokenRec() { return g_tokenRec; }

// Places the scanner on a line; `tokens` are the line's kept tokens, or null to scan `text`
// now (a line that is not stored, such as the host's interactive line).
void setLine(int32_t lineNumber, std::string_view text, const std::shared_ptr<const LineTokens>& tokens = nullptr);
// Reads the next token (reporting its scanner messages through errors.h) and returns its
// kind. At the end of the line it keeps returning the end-of-line token.
TokenKind scanTokenSlowly();
inline TokenKind scanToken() {
    TokenRec& r = g_tokenRec;
    // Most tokens carry no message and are no stop character: every line run passes here.
    if (r.next >= 0 && r.next < r.count) {
        const ScannedToken& t = r.tokens[r.next];
        if (t.plain) {
            r.token = &t;
            ++r.next;
            return t.kind;
        }
    }
    return scanTokenSlowly();
}
// Remembers the current token; rescanFromMark goes back to it and reads it again.
void markToken();
void rescanFromMark();
// Jumps to the end of the line: kind end of line, no operator, empty text.
void skipLine();
// True when the current token is an identifier whose folded value is exactly `keyword`.
bool isWord(std::string_view keyword);
// The raw text of the line from the current token's start to its end (commands that take the
// rest of a line as it stands).
std::string_view restOfLine();

}  // namespace script
