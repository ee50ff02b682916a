/*
 * Tests the code page 1252 text helpers. They convert to and from UTF-8 and guess a file's
 * encoding, then write it back byte for byte. They also check UTF-8 fed in pieces, and they apply
 * the program's byte rules for upper case and for folding accents into plain capitals. Each test
 * pairs inputs with expected bytes and, where a conversion has two directions, checks both.
 */
#include "base/text.h"

#include <gtest/gtest.h>

using namespace base;

TEST(Cp1252, RoundTripsEveryByteThroughUtf8) {
    std::string all;
    // Every byte from 1 to 255 is included, the code page's undefined positions among them.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(fromUtf8(toUtf8(all)), all);
}

TEST(Cp1252, ConvertsTheHighControlsAndAccents) {
    struct { const char* cp1252; const char* utf8; } cases[] = {
        {"a\xE7\xE3o", "ação"},
        {"\x80", "€"},
        {"\x93x\x94", "“x”"},
        {"\x81", "\xC2\x81"},  // undefined in the code page: the C1 control of that value
    };
    // Each pair is checked both ways, so toUtf8 and fromUtf8 must be exact inverses on these
    // bytes.
    for (auto c : cases) {
        EXPECT_EQ(toUtf8(c.cp1252), c.utf8) << c.utf8;
        EXPECT_EQ(fromUtf8(c.utf8), c.cp1252) << c.utf8;
    }
}

TEST(Cp1252, UnrepresentableBecomesQuestionMarkAndBrokenUtf8IsKept) {
    EXPECT_EQ(fromUtf8("日本"), "??");
    EXPECT_EQ(fromUtf8("a\xE9z"), "a\xE9z");  // already code page 1252
}

TEST(DecodeText, ChoosesUtf8OnlyForValidMultibyteText) {
    // Plain ASCII counts as 1252. UTF-8 is chosen only when the bytes hold at least one multibyte
    // sequence and every sequence is valid. A lone 0xE9 after valid UTF-8, an overlong form and an
    // encoded surrogate all fall back to 1252 with the bytes untouched. A leading BOM is dropped
    // from the text and kept in the encoding.
    struct { std::string bytes; TextEncoding encoding; std::string text; } cases[] = {
        {"plain ascii", TextEncoding::Cp1252, "plain ascii"},
        {"a\xE7\xE3o", TextEncoding::Cp1252, "a\xE7\xE3o"},
        {"ação", TextEncoding::Utf8, "a\xE7\xE3o"},
        {"\xEF\xBB\xBF" "ação", TextEncoding::Utf8WithBom, "a\xE7\xE3o"},
        {"ação \xE9", TextEncoding::Cp1252, "ação \xE9"},  // mixed: not UTF-8
        {"\xC0\xAF", TextEncoding::Cp1252, "\xC0\xAF"},    // overlong form
        {"\xED\xA0\x80", TextEncoding::Cp1252, "\xED\xA0\x80"},  // surrogate
    };
    for (auto& c : cases) {
        DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(d.text, c.text) << c.bytes;
        // Writing the decoded text back in the detected encoding must rebuild the input exactly,
        // the BOM included.
        EXPECT_EQ(encodeText(d.text, d.encoding), c.bytes) << c.bytes;
    }
}

// Fed in pieces at every split point, the check agrees with the whole-text verdict: a
// sequence cut between blocks is neither refused nor taken as complete.
TEST(Utf8Check, AgreesWithTheWholeTextWhereverTheBlocksSplit) {
    const std::string samples[] = {"ação 😀 fim", "a\xE7\xE3o", "ação \xE9", "\xF0\x9F\x98", "ascii", "\xC3",
                                   "x\xE2\x82\xAC"};
    // Every pair of cut points a ≤ b gives three pieces, some of them empty, so each multibyte
    // sequence is cut at every position inside it.
    for (const std::string& text : samples)
        for (size_t a = 0; a <= text.size(); ++a)
            for (size_t b = a; b <= text.size(); ++b) {
                Utf8Check check;
                check.feed(std::string_view(text).substr(0, a));
                check.feed(std::string_view(text).substr(a, b - a));
                check.feed(std::string_view(text).substr(b));
                EXPECT_EQ(check.isMultibyteUtf8(), isMultibyteUtf8(text)) << text << " split at " << a << "," << b;
            }
    EXPECT_TRUE(isMultibyteUtf8("ação 😀 fim"));
    EXPECT_FALSE(isMultibyteUtf8("\xF0\x9F\x98"));  // cut short at the very end
}

// This is arithmetic on bytes, not on letters: 0xFF drops to 0xDF, and 0xF7 to 0xD7. 0x9C sits
// below the range and stays as it is.
TEST(UpperCaseText, SubtractsThirtyTwoAboveByte223) {
    struct { const char* in; const char* out; } cases[] = {
        {"a\xE7\xE3o", "A\xC7\xC3O"},  // ação
        {"\xFF", "\xDF"},              // the byte rule, not the locale's
        {"\xF7", "\xD7"},
        {"\x9C", "\x9C"},
        {"Zz{", "ZZ{"},
    };
    for (auto c : cases) EXPECT_EQ(upperCaseText(c.in), c.out) << c.in;
}

TEST(FoldUpper, MapsAccentsToPlainCapitalsAndTheRestTo254) {
    struct { unsigned char in; unsigned char out; } cases[] = {
        {'a', 'A'}, {'Z', 'Z'}, {'1', '1'}, {'{', '{'},
        {0xC0, 'A'}, {0xC5, 'A'}, {0xE0, 'A'}, {0xE5, 'A'},  // À Å à å
        {0xC7, 'C'}, {0xE7, 'C'}, {0xC9, 'E'}, {0xEB, 'E'},  // Ç ç É ë
        {0xCC, 'I'}, {0xEF, 'I'}, {0xD1, 'N'}, {0xF1, 'N'},  // Ì ï Ñ ñ
        {0xD2, 'O'}, {0xF6, 'O'}, {0xD9, 'U'}, {0xFC, 'U'},  // Ò ö Ù ü
        {0xDD, 'Y'}, {0xFD, 'Y'}, {0xD7, 'X'}, {0xF7, 'X'},  // Ý ý × ÷
        {0xC6, 145}, {0xE6, 145},                            // Æ æ
        {128, 'C'}, {129, 'U'}, {130, 'E'}, {131, 'A'}, {134, 'A'}, {135, 'C'},  // DOS 850
        {139, 'I'}, {142, 'A'}, {144, 'E'}, {147, 'O'}, {151, 'U'}, {152, 'Y'},
        {153, 'O'}, {154, 'U'}, {160, 'A'}, {161, 'I'}, {162, 'O'}, {163, 'U'},
        {164, 'N'}, {165, 'N'},
        {145, 254}, {146, 254}, {155, 254}, {166, 254}, {0xDF, 254}, {0xFF, 254}, {0xD0, 254},
    };
    // Letters at both the 1252 and the DOS 850 positions fold to their plain capital. Æ and æ go
    // to 145, and bytes with no plain letter go to 254.
    for (auto c : cases) EXPECT_EQ(foldUpper(c.in), c.out) << int(c.in);
    EXPECT_EQ(foldUpper(std::string("Data de cria\xE7\xE3o")), "DATA DE CRIACAO");
}

TEST(Text, TrimsBlanksAndComparesIgnoringCase) {
    EXPECT_EQ(trimBlanks("  \tab c \r\n"), "ab c");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_TRUE(equalsIgnoringCase("Falando", "FALANDO"));
    EXPECT_TRUE(equalsIgnoringCase("a\xE7\xE3o", "A\xC7\xC3O"));
    EXPECT_FALSE(equalsIgnoringCase("abc", "abd"));
}
