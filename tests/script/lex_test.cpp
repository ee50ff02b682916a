/*
 * Exercises the script scanner. It covers byte classing and name folding on their own, then line
 * scanning: setLine loads a line, each scanToken call advances it, and tokenRec exposes the
 * current token. scanLine produces a kept token list that setLine can replay without rescanning.
 * The Scanner fixture installs an error sink that records only messages marked as the scanner's
 * into a static list, and puts the previous sink back afterwards, so tests can assert exactly
 * which messages were reported and how many times. Calls depend on order: setLine must come before
 * scanToken, and markToken before a meaningful rescanFromMark.
 */
#include "script/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/errors.h"

using namespace script;

namespace {

// Scanner messages as reported: the line number and the text.
std::vector<std::pair<int32_t, std::string>>& printed() {
    // A function-local static gives the sink lambda and the test bodies one shared store without a
    // capture; it outlives each test, which is why SetUp clears it.
    static std::vector<std::pair<int32_t, std::string>> messages;
    return messages;
}

// Fixture for tests that check reported messages; tests without it leave whatever sink is
// installed.
class Scanner : public ::testing::Test {
protected:
    // Clearing before installing the sink means each test sees only messages produced by its own
    // scanning.
    void SetUp() override {
        printed().clear();
        // Only what comes marked as the scanner's counts: the interpreter prints those apart.
        m_previous = setErrorSink([](int line, std::string_view message, MessageOrigin origin) {
            // Messages from other origins are dropped, so interpreter output never reaches the
            // assertions.
            if (origin == MessageOrigin::Scanner) printed().emplace_back(line, std::string(message));
        });
    }
    // Hands back the sink saved in SetUp, so later tests and code report through their original
    // sink again.
    void TearDown() override { setErrorSink(std::move(m_previous)); }
    // Holds the sink that setErrorSink returned when this fixture's sink replaced it.
    ErrorSink m_previous;
};

// Records the three token properties these comparisons check (kind, operator code, text); folded
// value and number are checked in separate tests.
struct Expected {
    TokenKind kind;
    uint8_t op;
    std::string text;
};

// The tokens a line gives through setLine and scanToken, up to and with the first end of line.
std::vector<Expected> scanAll(std::string_view line) {
    // Line number 1 is arbitrary here: the cases using this helper assert no messages at all.
    setLine(1, line);
    std::vector<Expected> out;
    // The bound of 100 tokens makes a scanner that never yields TK_EOL fail the comparison instead
    // of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        const TokenKind kind = scanToken();
        // tokenRec is read straight after scanToken, so it reflects the token that call produced.
        out.push_back({kind, tokenRec().op(), tokenRec().text()});
        if (kind == TK_EOL) break;
    }
    return out;
}

// Lets EXPECT_EQ compare whole vectors of Expected.
bool operator==(const Expected& a, const Expected& b) { return a.kind == b.kind && a.op == b.op && a.text == b.text; }

// Kind and op are printed as int so a uint8_t operator code is not written as a raw character in
// failure messages.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << "{" << int(e.kind) << ", " << int(e.op) << ", \"" << e.text << "\"}";
}

TEST(CharClass, FoldsLettersAndRefusesWhatIsNotAllowedInAScript) {
    // Each pair is a byte and its expected class, where 0 means the byte is refused in code; for
    // example tab and 13 class as a blank (32), 10 stays 10, and lowercase letters class as their
    // uppercase.
    struct { unsigned char byte; unsigned char cls; } cases[] = {
        {0, 0},       {8, 0},       {9, 32},      {10, 10},     {11, 0},      {13, 32},    {27, 0},
        {32, 32},     {'!', '!'},   {'`', '`'},   {'a', 'A'},   {'z', 'Z'},   {'{', '{'},  {'~', '~'},
        {127, 0},     {128, 0},     {0xA9, 0},    {191, 0},     {0xC0, 'A'},  {0xC3, 'A'}, {0xC6, 0},
        {0xC7, 'C'},  {0xD0, 'D'},  {0xD1, 'N'},  {0xD7, 0},    {0xD8, 0},    {0xDD, 'Y'}, {0xDE, 'P'},
        {0xDF, 'S'},  {0xE3, 'A'},  {0xE6, 0},    {0xE7, 'C'},  {0xEA, 'E'},  {0xED, 'I'}, {0xF0, 0},
        {0xF1, 'N'},  {0xF5, 'O'},  {0xF7, 0},    {0xF8, 0},    {0xFC, 'U'},  {0xFE, 'P'}, {0xFF, 'Y'},
    };
    // The byte is streamed as an int so a failure names it by number.
    for (auto c : cases) EXPECT_EQ(charClass(c.byte), c.cls) << int(c.byte);
}

// Names are compared folded, so folding must not change a folded name again.
TEST(CharClass, FoldingTwiceIsFoldingOnce) {
    // Walks all 256 byte values, not just the ones in the table above.
    for (int b = 0; b < 256; ++b) {
        const unsigned char once = charClass(static_cast<unsigned char>(b));
        EXPECT_EQ(charClass(once), once) << b;
        // A folded class is always below 127, so it never collides with the refused 127 or with
        // any high byte.
        EXPECT_LT(once, 127) << b;
    }
}

TEST(FoldName, MakesOneSpellingOfCaseAndAccents) {
    struct { const char* in; const char* out; } cases[] = {
        {"SEN\xC3O", "SENAO"},        // SENÃO
        {"senao", "SENAO"},
        {"Sen\xE3o", "SENAO"},        // Senão
        {"$rEsPoStA", "$RESPOSTA"},
        {"Fun\xE7\xE3o_1", "FUNCAO_1"},
        {"@r\xF3tulo", "@ROTULO"},
    };
    // Every spelling in the table must fold to the same uppercase, unaccented form that the
    // scanner compares against.
    for (auto c : cases) EXPECT_EQ(foldName(c.in), c.out) << c.in;
}

TEST_F(Scanner, ReadsTheTokensOfALine) {
    // Each case lists every token up to and including the line end. The line end's text shows why
    // the line ended: "EOL" at the real end, ";" or "//" after a comment, and "" when scanning
    // stopped at a character that starts no token, such as '!', '?', '\\', '`' or '~'. Comment
    // marks in the first column turn the whole line into a bare line end.
    struct { const char* line; std::vector<Expected> tokens; } cases[] = {
        {"a..b", {{TK_IDENT, 0, "a"}, {TK_OPERATOR, OP_RANGE, ".."}, {TK_IDENT, 0, "b"}, {TK_EOL, 0, "EOL"}}},
        {"a.b", {{TK_IDENT, 0, "a"}, {TK_DOT, 0, "."}, {TK_IDENT, 0, "b"}, {TK_EOL, 0, "EOL"}}},
        {"x := 5 ! mais palavras", {{TK_IDENT, 0, "x"}, {TK_ASSIGN, 0, ":="}, {TK_INTEGER, 0, "5"}, {TK_EOL, 0, ""}}},
        {" *=* =* *= * = <> <= >= < >",
         {{TK_OPERATOR, OP_CONTAINS, "*=*"}, {TK_OPERATOR, OP_STARTS, "=*"}, {TK_OPERATOR, OP_ENDS, "*="},
          {TK_OPERATOR, OP_MUL, "*"}, {TK_OPERATOR, OP_EQ, "="}, {TK_OPERATOR, OP_NE, "<>"},
          {TK_OPERATOR, OP_LE, "<="}, {TK_OPERATOR, OP_GE, ">="}, {TK_OPERATOR, OP_LT, "<"},
          {TK_OPERATOR, OP_GT, ">"}, {TK_EOL, 0, "EOL"}}},
        {"+-/%^|", {{TK_OPERATOR, OP_ADD, "+"}, {TK_OPERATOR, OP_SUB, "-"}, {TK_OPERATOR, OP_DIV, "/"},
                    {TK_OPERATOR, OP_MOD, "%"}, {TK_OPERATOR, OP_POW, "^"}, {TK_OPERATOR, OP_BAR, "|"},
                    {TK_EOL, 0, "EOL"}}},
        {"x:#&()[]{},", {{TK_IDENT, 0, "x"}, {TK_COLON, 0, ":"}, {TK_HASH, 0, "#"}, {TK_AMPERSAND, 0, "&"},
                         {TK_OPEN_PAREN, 0, "("}, {TK_CLOSE_PAREN, 0, ")"}, {TK_OPEN_BRACKET, 0, "["},
                         {TK_CLOSE_BRACKET, 0, "]"}, {TK_OPEN_BRACE, 0, "{"}, {TK_CLOSE_BRACE, 0, "}"},
                         {TK_COMMA, 0, ","}, {TK_EOL, 0, "EOL"}}},
        // Comment lines need their mark in the first column; with a blank in front they are code.
        {"* coment\xE1rio", {{TK_EOL, 0, "EOL"}}},
        {" * x", {{TK_OPERATOR, OP_MUL, "*"}, {TK_IDENT, 0, "x"}, {TK_EOL, 0, "EOL"}}},
        {"; nada", {{TK_EOL, 0, "EOL"}}},
        {" ; nada", {{TK_EOL, 0, ";"}}},
        {"/ x", {{TK_EOL, 0, "EOL"}}},
        {"& + 2", {{TK_EOL, 0, "EOL"}}},
        {"a // resto", {{TK_IDENT, 0, "a"}, {TK_EOL, 0, "//"}}},
        {"\t", {{TK_EOL, 0, "EOL"}}},
        {"", {{TK_EOL, 0, "EOL"}}},
        {"12ab", {{TK_INTEGER, 0, "12"}, {TK_IDENT, 0, "ab"}, {TK_EOL, 0, "EOL"}}},
        {"a@b", {{TK_IDENT, 0, "a"}, {TK_LABEL, 0, "@b"}, {TK_EOL, 0, "EOL"}}},
        {"? x", {{TK_EOL, 0, ""}}},
        {"a\\b", {{TK_IDENT, 0, "a"}, {TK_EOL, 0, ""}}},
        {"a`b", {{TK_IDENT, 0, "a"}, {TK_EOL, 0, ""}}},
        {"a~b", {{TK_IDENT, 0, "a"}, {TK_EOL, 0, ""}}},
    };
    // Comparing whole vectors makes an extra or missing token show up as a diff.
    for (auto& c : cases) EXPECT_EQ(scanAll(c.line), c.tokens) << c.line;
    // Even the lines cut short at a non-token character report nothing; only bytes that charClass
    // refuses produce a message.
    EXPECT_TRUE(printed().empty());
}

TEST_F(Scanner, GivesNamesFoldedAndLabelsWithTheirMark) {
    // The value is the folded name and the text is the source spelling; a label keeps its '@' in
    // both, and a lone "@" is still a label.
    struct { const char* line; TokenKind kind; const char* value; const char* text; } cases[] = {
        {"$Resposta", TK_IDENT, "$RESPOSTA", "$Resposta"},
        {"$RESPOSTA", TK_IDENT, "$RESPOSTA", "$RESPOSTA"},
        {"  Sen\xE3o", TK_IDENT, "SENAO", "Sen\xE3o"},
        {"_x$y9", TK_IDENT, "_X$Y9", "_x$y9"},
        {"@Fim_1: x", TK_LABEL, "@FIM_1", "@Fim_1"},
        {"@", TK_LABEL, "@", "@"},
    };
    for (auto c : cases) {
        setLine(1, c.line);
        EXPECT_EQ(scanToken(), c.kind) << c.line;
        EXPECT_EQ(tokenRec().value(), c.value) << c.line;
        EXPECT_EQ(tokenRec().text(), c.text) << c.line;
    }
}

TEST_F(Scanner, ReadsStringLiteralsWithEitherQuote) {
    // A doubled quote of the enclosing kind yields one quote, while the other kind is taken
    // literally; the contents are never folded.
    struct { const char* line; const char* value; } cases[] = {
        {"'it''s'", "it's"},
        {"'diz \"oi\"'", "diz \"oi\""},
        {"\"a\"\"b\"", "a\"b"},
        {"\"x'y\"", "x'y"},
        {"''", ""},
        {"'  ESPA\xC7OS  '", "  ESPA\xC7OS  "},  // not folded, blanks kept
        {"'\x81\x7F'", "\x81\x7F"},                // bytes not allowed in code are kept in text
    };
    for (auto c : cases) {
        setLine(1, c.line);
        EXPECT_EQ(scanToken(), TK_STRING) << c.line;
        EXPECT_EQ(tokenRec().value(), c.value) << c.line;
        // The token text is the whole literal, quotes and doubled quotes included, which here is
        // the entire line.
        EXPECT_EQ(tokenRec().text(), c.line) << c.line;
        // The literal must use up exactly the line, with nothing scanned after it.
        EXPECT_EQ(scanToken(), TK_EOL) << c.line;
    }
    EXPECT_TRUE(printed().empty());
}

TEST_F(Scanner, AnUnterminatedStringIsReportedAndKeepsWhatItGathered) {
    setLine(7, "ESCREVE \"abc 'd");
    // This call reads the ESCREVE identifier.
    scanToken();
    EXPECT_EQ(scanToken(), TK_STRING);
    // Gathering runs to the end of the line, taking in the other kind of quote along the way.
    EXPECT_EQ(tokenRec().value(), "abc 'd");
    EXPECT_EQ(scanToken(), TK_EOL);
    using Printed = std::vector<std::pair<int32_t, std::string>>;
    // The message is reported once, with the line number that setLine received.
    EXPECT_EQ(printed(), (Printed{{7, "Faltou delimitar o fim da cadeia"}}));
}

TEST_F(Scanner, AnInvalidByteIsReportedAndSkipped) {
    // Byte 0x81 sits between tokens and 0x01 comes right after the last one, so each must be
    // skipped to reach what follows.
    setLine(3, "a \x81  b\x01");
    EXPECT_EQ(scanToken(), TK_IDENT);
    // A bad byte is reported only when a later scanToken passes over it, not in advance.
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(scanToken(), TK_IDENT);
    EXPECT_EQ(tokenRec().text(), "b");
    EXPECT_EQ(scanToken(), TK_EOL);
    using Printed = std::vector<std::pair<int32_t, std::string>>;
    // Codes are printed in decimal, so 0x81 appears as 129 and 0x01 as 1.
    EXPECT_EQ(printed(), (Printed{{3, "Caractere inv\xE1lido (#129)"}, {3, "Caractere inv\xE1lido (#1)"}}));
}

TEST_F(Scanner, IntegerLiteralsWrapInThirtyTwoBits) {
    // Digits accumulate modulo 2^32 and are read as signed; for example 4294967297 = 2^32 + 1
    // gives 1, and 2147483648 gives INT32_MIN.
    struct { const char* line; int32_t number; } cases[] = {
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967297", 1},
        {"99999999999999999999", static_cast<int32_t>(1661992959u)},
    };
    for (auto c : cases) {
        setLine(1, c.line);
        EXPECT_EQ(scanToken(), TK_INTEGER) << c.line;
        EXPECT_EQ(tokenRec().number(), c.number) << c.line;
    }
}

// A stored line is scanned once; every run must behave as a fresh scan would, messages
// included, and no more.
TEST_F(Scanner, ReplaysAKeptLineWithItsMessagesEachTimeItRuns) {
    // Calling scanLine itself puts nothing into printed(); the expected total below is exactly two
    // runs' worth.
    const auto kept = scanLine("x = \x90 'sem fim");
    for (int run = 0; run < 2; ++run) {
        // Passing the kept scan makes setLine replay it instead of scanning the text again.
        setLine(4, "x = \x90 'sem fim", kept);
        // After the line end, two extra scanToken calls check that reading past EOL repeats no
        // messages.
        while (scanToken() != TK_EOL) {}
        scanToken();
        scanToken();
    }
    using Printed = std::vector<std::pair<int32_t, std::string>>;
    const Printed once = {{4, "Caractere inv\xE1lido (#144)"}, {4, "Faltou delimitar o fim da cadeia"}};
    Printed twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(printed(), twice);
}

TEST_F(Scanner, StopsForGoodAtACharacterThatStartsNoToken) {
    // The 0x81 byte before '!' is reported once; '!' then stops the scan for the rest of the line.
    setLine(1, "SEJA x \x81!y");
    scanToken();
    scanToken();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scanToken(), TK_EOL);
        EXPECT_EQ(tokenRec().text(), "");
        EXPECT_EQ(restOfLine(), "!y");
    }
    // One message in total, despite three further scanToken calls after the stop.
    EXPECT_EQ(printed().size(), 1u);
}

TEST_F(Scanner, EndOfLineRepeatsAfterAComment) {
    // After a comment end whose text is ";", later calls give ordinary line ends with text "EOL".
    setLine(1, "a ; b");
    scanToken();
    EXPECT_EQ(scanToken(), TK_EOL);
    EXPECT_EQ(tokenRec().text(), ";");
    EXPECT_EQ(scanToken(), TK_EOL);
    EXPECT_EQ(tokenRec().text(), "EOL");
    EXPECT_EQ(scanToken(), TK_EOL);
}

TEST_F(Scanner, SkipLineEndsTheLineWithAnEmptyToken) {
    // Each line is cut short after two tokens, whatever follows: more code, a '!' stop or a
    // comment.
    for (const char* line : {"ESCREVE 1 + 2", "TERMINA ! x", "a // b"}) {
        setLine(1, line);
        scanToken();
        scanToken();
        skipLine();
        EXPECT_EQ(tokenRec().kind(), TK_EOL) << line;
        EXPECT_EQ(tokenRec().op(), OP_NONE) << line;
        EXPECT_EQ(tokenRec().text(), "") << line;
        EXPECT_EQ(restOfLine(), "") << line;
        // After a skip, the next call behaves like a normal end of line.
        EXPECT_EQ(scanToken(), TK_EOL) << line;
        EXPECT_EQ(tokenRec().text(), "EOL") << line;
    }
}

TEST_F(Scanner, RescansFromTheMarkedToken) {
    setLine(1, "x = 1");
    // With no mark set, the current token stays the line end that setLine left.
    rescanFromMark();  // no mark: nothing happens
    EXPECT_EQ(tokenRec().kind(), TK_EOL);
    scanToken();
    // Marks the identifier x; the two scans that follow move on to the 1.
    markToken();
    scanToken();
    scanToken();
    EXPECT_EQ(tokenRec().number(), 1);
    rescanFromMark();
    // The marked token becomes current again, and scanning resumes right after it with '='.
    EXPECT_EQ(tokenRec().kind(), TK_IDENT);
    EXPECT_EQ(tokenRec().text(), "x");
    EXPECT_EQ(scanToken(), TK_OPERATOR);
    EXPECT_EQ(tokenRec().op(), OP_EQ);
}

// Going back to a token's start does not pass the bytes skipped before it, but does read the
// token itself again.
TEST_F(Scanner, RescanningRepeatsOnlyTheMessagesInsideTheToken) {
    // The line holds a bad byte followed by an unterminated string, so the first scanToken reports
    // twice.
    setLine(2, "\x81 'aberta");
    scanToken();
    markToken();
    EXPECT_EQ(printed().size(), 2u);
    rescanFromMark();
    // Only the string's message repeats; the byte before the marked token is not passed over
    // again.
    ASSERT_EQ(printed().size(), 3u);
    EXPECT_EQ(printed().back().second, "Faltou delimitar o fim da cadeia");
}

TEST_F(Scanner, RestOfLineStartsAtTheCurrentToken) {
    // Blanks inside the line and at its end are kept in what restOfLine returns.
    setLine(1, "ESCREVE  Ol\xE1, mundo!  ");
    scanToken();
    EXPECT_EQ(restOfLine(), "ESCREVE  Ol\xE1, mundo!  ");
    scanToken();
    EXPECT_EQ(restOfLine(), "Ol\xE1, mundo!  ");
}

TEST_F(Scanner, IsWordMatchesOnlyAnIdentifierFoldedExactly) {
    // Matching needs an identifier whose folded value equals the word: a string or label with the
    // same letters fails, and so does a longer name.
    struct { const char* line; bool matches; } cases[] = {
        {"entao", true}, {"Ent\xE3o", true}, {"ENTAOX", false}, {"'ENTAO'", false}, {"@ENTAO", false},
    };
    for (auto c : cases) {
        setLine(1, c.line);
        scanToken();
        EXPECT_EQ(isWord("ENTAO"), c.matches) << c.line;
    }
}

TEST(ScanLine, KeepsOffsetsAndEndsWithTheLineEnd) {
    // Offsets are start inclusive and end exclusive; "ab" covers 2..4 and the literal 'c' covers
    // 7..10, quotes included.
    const auto kept = scanLine("  ab + 'c'");
    ASSERT_EQ(kept->tokens.size(), 4u);
    EXPECT_EQ(kept->tokens[0].start, 2u);
    EXPECT_EQ(kept->tokens[0].end, 4u);
    EXPECT_EQ(kept->tokens[2].start, 7u);
    EXPECT_EQ(kept->tokens[2].end, 10u);
    EXPECT_EQ(kept->tokens[3].kind, TK_EOL);
    EXPECT_EQ(kept->tokens[3].text, "EOL");
    // The line end sits at offset 10, the length of the line.
    EXPECT_EQ(kept->tokens[3].start, 10u);
}

// Arbitrary bytes: the scanner always reaches the line end, and every token but the line-end
// forms is exactly the source between its offsets.
TEST_F(Scanner, AnyLineEndsAndEveryTokenIsItsOwnSource) {
    // A fixed seed makes every run of the test see the same bytes.
    uint32_t seed = 12345;
    auto nextByte = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>(seed >> 16);
    };
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        // Lengths cycle from 0 to 39, so the empty line is covered too.
        for (int i = round % 40; i > 0; --i) line += nextByte();
        const auto kept = scanLine(line);
        // Tokens are checked against the text up to the first '\n'; std::min turns npos into the
        // full length when there is none.
        const std::string_view src = std::string_view(line).substr(0, std::min(line.find('\n'), line.size()));
        ASSERT_EQ(kept->tokens.back().kind, TK_EOL);
        for (const ScannedToken& t : kept->tokens) {
            ASSERT_LE(t.start, t.end);
            ASSERT_LE(t.end, src.size());
            // Line-end tokens are left out because their text ("EOL", ";", "//", "") is not
            // source.
            if (t.kind != TK_EOL) EXPECT_EQ(t.text, src.substr(t.start, t.end - t.start));
        }
        // Replaying the kept scan must reach the line end within as many reads as the kept tokens.
        setLine(1, line, kept);
        size_t reads = 0;
        while (scanToken() != TK_EOL) ASSERT_LE(++reads, kept->tokens.size());
    }
}

}  // namespace
