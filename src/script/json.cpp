#include "script/json.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/lex.h"

namespace script {

namespace {

std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

// The evaluator refuses expressions nested more than 200 operands deep, and the reader may be
// called from inside an expression that already uses a few: past this depth the text is
// refused here, before anything is evaluated.
constexpr size_t kMaxJsonNesting = 128;

void unexpected(char c) { reportError("Caractere " + std::string(1, c) + " inesperado"); }

void expectedInstead(char expected, std::string_view found) {
    reportError("Esperava " + std::string(1, expected) + " em vez de " + std::string(found));
}

// Gathers the text of one value: line breaks become blanks, and reading stops once the
// brackets and braces opened outside quotes are closed again, or at the end of the source.
// Nothing when a closer does not match (already reported).
std::optional<std::string> gather(const LineSource& source) {
    std::string text;
    text.reserve(1024);
    std::vector<char> closers;
    char quote = 0;
    bool escaped = false;
    while (std::optional<std::string> line = source()) {
        for (char c : *line) {
            if (c == '\n' || c == '\r') c = ' ';
            text += c;
            if (quote) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == quote) quote = 0;
                continue;
            }
            switch (c) {
                case '"':
                case '\'': quote = c; break;
                case '[': closers.push_back(']'); break;
                case '{': closers.push_back('}'); break;
                case ']':
                case '}':
                    if (closers.empty()) {
                        unexpected(c);
                        return std::nullopt;
                    }
                    if (c != closers.back()) {
                        expectedInstead(closers.back(), std::string(1, c));
                        return std::nullopt;
                    }
                    closers.pop_back();
                    if (closers.empty()) return text;
                    break;
                default: break;
            }
        }
        text += ' ';
    }
    return text;
}

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<char32_t> hex4(std::string_view text, size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t code = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        code = code * 16 + static_cast<char32_t>(d);
    }
    return code;
}

// A character of a \u escape in code page 1252; '?' for what the code page cannot hold, as
// every other conversion into it does (NUL included: our texts travel as C strings too).
char fromCodePoint(char32_t code) {
    const unsigned char byte = code == 0 ? 0 : base::unicodeToCp1252(code);
    return byte ? static_cast<char>(byte) : '?';
}

// The language's tokens for a JSON text, made here rather than by the script scanner: JSON
// strings may hold line breaks, which end a script line, and only JSON's own tokens may reach
// the evaluator (a text read from a file or a connection must never call a function).
class JsonTokenizer {
public:
    explicit JsonTokenizer(std::string_view text) : m_text(text) {}

    // The tokens with the closing end of line; nothing after reporting why. An empty text
    // gives nothing without a message.
    std::shared_ptr<LineTokens> run() {
        m_line = std::make_shared<LineTokens>();
        for (;;) {
            while (m_pos < m_text.size() && isBlank(m_text[m_pos])) ++m_pos;
            if (m_pos >= m_text.size()) break;
            if (!next()) return nullptr;
        }
        if (m_want != Want::End) {
            // Only an empty text ends with nothing open and no value read.
            if (!m_open.empty()) expectedInstead(m_open.back() == '[' ? ']' : '}', "EOL");
            return nullptr;
        }
        ScannedToken eol;
        eol.text = "EOL";
        eol.start = eol.end = static_cast<uint32_t>(m_text.size());
        add(std::move(eol));
        return std::move(m_line);
    }

private:
    // What the grammar accepts next.
    enum class Want { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose, End };

    bool next() {
        const size_t start = m_pos;
        const char c = m_text[m_pos];
        ScannedToken t;
        t.start = static_cast<uint32_t>(start);
        switch (c) {
            case '[':
            case '{': return open(c);
            case ']':
            case '}': return close(c);
            case ',':
                if (m_want != Want::CommaOrClose) return refuse(c);
                m_want = m_open.back() == '[' ? Want::Value : Want::Key;
                return punctuation(TK_COMMA);
            case ':':
                if (m_want != Want::Colon) return refuse(c);
                m_want = Want::Value;
                return punctuation(TK_COLON);
            case '"':
            case '\'': {
                const bool key = m_want == Want::Key || m_want == Want::KeyOrClose;
                if (!key && !wantsValue()) return refuse(c);
                if (!stringToken(t)) return false;
                if (key) {
                    m_want = Want::Colon;
                    add(std::move(t));
                    return true;
                }
                return value(std::move(t));
            }
            default: break;
        }
        if (!wantsValue()) return refuse(c);
        if (c == '-' || isDigit(c)) return numberToken(t) && value(std::move(t));
        size_t end = m_pos;
        while (end < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[end]))) ++end;
        const std::string_view word = m_text.substr(m_pos, end - m_pos);
        // JSON's literals, in the language's terms: true and false as the truth values 1 and
        // 0, null as undefined (through the native INDEFINIDO, which nothing can shadow).
        if (word == "true" || word == "false") {
            t.kind = TK_INTEGER;
            t.number = word == "true" ? 1 : 0;
        } else if (word == "null") {
            t.kind = TK_IDENT;
            t.value = "INDEFINIDO";
        } else {
            return refuse(c);
        }
        t.text = std::string(word);
        m_pos = end;
        t.end = static_cast<uint32_t>(end);
        return value(std::move(t));
    }

    bool wantsValue() const { return m_want == Want::Value || m_want == Want::ValueOrClose; }

    bool refuse(char c) {
        unexpected(c);
        return false;
    }

    void add(ScannedToken t) {
        // Built here without messages or stop characters: the scanner may hand them over at once.
        t.plain = true;
        m_line->tokens.push_back(std::move(t));
    }

    bool punctuation(TokenKind kind) {
        ScannedToken t;
        t.kind = kind;
        t.text = std::string(1, m_text[m_pos]);
        t.start = static_cast<uint32_t>(m_pos);
        t.end = static_cast<uint32_t>(++m_pos);
        add(std::move(t));
        return true;
    }

    bool value(ScannedToken t) {
        add(std::move(t));
        m_want = m_open.empty() ? Want::End : Want::CommaOrClose;
        return true;
    }

    bool open(char c) {
        if (!wantsValue()) return refuse(c);
        if (m_open.size() >= kMaxJsonNesting) {
            reportError(msg("Expressão complexa demais"));
            return false;
        }
        m_open.push_back(c);
        m_want = c == '[' ? Want::ValueOrClose : Want::KeyOrClose;
        return punctuation(c == '[' ? TK_OPEN_BRACKET : TK_OPEN_BRACE);
    }

    bool close(char c) {
        if (m_open.empty()) return refuse(c);
        const char expected = m_open.back() == '[' ? ']' : '}';
        if (c != expected) {
            expectedInstead(expected, std::string(1, c));
            return false;
        }
        const bool allowed = m_want == Want::CommaOrClose || (c == ']' && m_want == Want::ValueOrClose) ||
                             (c == '}' && m_want == Want::KeyOrClose);
        if (!allowed) return refuse(c);
        m_open.pop_back();
        punctuation(c == ']' ? TK_CLOSE_BRACKET : TK_CLOSE_BRACE);
        m_want = m_open.empty() ? Want::End : Want::CommaOrClose;
        return true;
    }

    // A string in double or single quotes, with JSON's backslash escapes; \u gives the code
    // page 1252 character (a pair of surrogates counts as one character, outside the code page).
    bool stringToken(ScannedToken& t) {
        const char quote = m_text[m_pos++];
        t.kind = TK_STRING;
        for (;;) {
            if (m_pos >= m_text.size()) {
                reportError(msg("Faltou delimitar o fim da cadeia"));
                return false;
            }
            const char c = m_text[m_pos++];
            if (c == quote) {
                // A doubled quote is one quote, as in the language's own texts: what a script
                // writes of a dictionary or list reads back.
                if (m_pos >= m_text.size() || m_text[m_pos] != quote) break;
                ++m_pos;
            }
            if (c != '\\' || m_pos >= m_text.size()) {
                t.value += c;
                continue;
            }
            const char e = m_text[m_pos++];
            switch (e) {
                case 'b': t.value += '\b'; break;
                case 'f': t.value += '\f'; break;
                case 'n': t.value += '\n'; break;
                case 'r': t.value += '\r'; break;
                case 't': t.value += '\t'; break;
                case 'u': {
                    std::optional<char32_t> code = hex4(m_text, m_pos);
                    if (!code) {
                        t.value += e;
                        break;
                    }
                    m_pos += 4;
                    if (*code >= 0xD800 && *code < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
                        std::optional<char32_t> low = hex4(m_text, m_pos + 2);
                        if (low && *low >= 0xDC00 && *low < 0xE000) m_pos += 6;
                    }
                    t.value += fromCodePoint(*code >= 0xD800 && *code < 0xE000 ? 0 : *code);
                    break;
                }
                case '"':
                case '\'':
                case '\\':
                case '/': t.value += e; break;
                default:  // not JSON: kept as written, so that a Windows path survives
                    t.value += '\\';
                    t.value += e;
                    break;
            }
        }
        // No copy of the text as written: nothing reports a string token once the grammar
        // has accepted it, and a long text would be kept twice.
        t.end = static_cast<uint32_t>(m_pos);
        return true;
    }

    // Whole numbers that fit the language's integers become integers; any other number (a
    // fraction, an exponent, too many digits) keeps its text as a string, so nothing is lost.
    bool numberToken(ScannedToken& t) {
        size_t end = m_pos;
        if (m_text[end] == '-') ++end;
        const size_t digits = end;
        while (end < m_text.size() && isDigit(m_text[end])) ++end;
        if (end == digits) return refuse(m_text[m_pos]);
        bool whole = true;
        if (end < m_text.size() && m_text[end] == '.') {
            whole = false;
            const size_t fraction = ++end;
            while (end < m_text.size() && isDigit(m_text[end])) ++end;
            if (end == fraction) return refuse('.');
        }
        if (end < m_text.size() && (m_text[end] == 'e' || m_text[end] == 'E')) {
            whole = false;
            ++end;
            if (end < m_text.size() && (m_text[end] == '+' || m_text[end] == '-')) ++end;
            const size_t exponent = end;
            while (end < m_text.size() && isDigit(m_text[end])) ++end;
            if (end == exponent) return refuse(m_text[end - 1]);
        }
        t.text = std::string(m_text.substr(m_pos, end - m_pos));
        t.start = static_cast<uint32_t>(m_pos);
        t.end = static_cast<uint32_t>(end);
        m_pos = end;
        if (whole && end - digits <= 10) {
            int64_t n = 0;
            for (size_t i = digits; i < end; ++i) n = n * 10 + (m_text[i] - '0');
            if (t.text[0] == '-') n = -n;
            if (n >= INT32_MIN && n <= INT32_MAX) {
                t.kind = TK_INTEGER;
                t.number = static_cast<int32_t>(n);
                return true;
            }
        }
        t.kind = TK_STRING;
        t.value = t.text;
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::shared_ptr<LineTokens> m_line;
    std::vector<char> m_open;  // '[' and '{' not yet closed
    Want m_want = Want::Value;
};

// The scanner's place in the line that called the reader, given back however evaluation ends.
class SavedScanner {
public:
    SavedScanner() : m_saved(tokenRec()) {}
    ~SavedScanner() { tokenRec() = m_saved; }
    SavedScanner(const SavedScanner&) = delete;
    SavedScanner& operator=(const SavedScanner&) = delete;

private:
    TokenRec m_saved;
};

ScriptValue evaluate(const std::string& text, std::shared_ptr<const LineTokens> tokens) {
    SavedScanner saved;
    setLine(tokenRec().lineNumber, text, std::move(tokens));
    scanToken();
    ScriptValue value = evalExpression(1);
    // The tokens are well formed, so only a refusal of the evaluator's own leaves some unread.
    if (tokenRec().kind() != TK_EOL) return {};
    return value;
}

}  // namespace

ScriptValue readJson(const LineSource& source) {
    try {
        std::optional<std::string> text = gather(source);
        if (!text) return {};
        std::shared_ptr<LineTokens> tokens = JsonTokenizer(*text).run();
        if (!tokens) return {};
        return evaluate(*text, std::move(tokens));
    } catch (const std::bad_alloc&) {
        reportError(msg("Memória insuficiente"));
        return {};
    }
}

ScriptValue parseJsonText(std::string_view text) {
    size_t pos = 0;
    return readJson([&]() -> std::optional<std::string> {
        if (pos >= text.size()) return std::nullopt;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    });
}

}  // namespace script
