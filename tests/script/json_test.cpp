#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "script/json.h"
#include "script/value.h"
#include "script_fixture.h"

namespace {

using script::ScriptValue;
using script_test::ScriptTest;

// The reader runs on a reset interpreter (null goes through a native), and its messages reach
// the console like any script error's.
class JsonTest : public ScriptTest {
protected:
    ScriptValue parse(std::string_view utf8) { return script::parseJsonText(base::cp1252(utf8)); }
    std::string textOf(const ScriptValue& v) { return base::toUtf8(script::toText(v)); }
};

TEST_F(JsonTest, ValuesBecomeTheLanguagesValues) {
    struct {
        const char* json;
        const char* text;  // the value's text form
    } cases[] = {
        {"{\"a\": 1, \"b\": [true, false, null], \"c\": \"x\"}", "{\"a\" : 1, \"b\" : [1, 0, indefinido], \"c\" : \"x\"}"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[[-12]], {\"k\": {}}]", "[[[-12]], {\"k\" : {}}]"},
        {"42", "42"},
        {"-2147483648", "-2147483648"},
        // Numbers the language has no integer for keep their text.
        {"[3.5, 1e3, 2147483648]", "[3.5, 1e3, 2147483648]"},
        {"'simples'", "simples"},
        {"\"ação\"", "ação"},
        {"[\"a\\\"b\", \"c\\\\d\", \"\\/\", \"C:\\pasta\"]", "[a\"b, c\\d, /, C:\\pasta]"},
        {"['it''s', \"\"\"q\"\"\"]", "[it's, \"q\"]"},
        {"\"\\u00e7\\u20AC\\u4e2d\\ud83d\\ude00!\"", "ç€??!"},
        {"{\"dup\": 1, \"dup\": 2}", "{\"dup\" : 2}"},
        {"  [ 1 ,\t2 ]  ", "[1, 2]"},
    };
    for (const auto& c : cases) {
        const ScriptValue v = parse(c.json);
        EXPECT_EQ(textOf(v), c.text) << c.json;
    }
    EXPECT_EQ(output(), "");  // nothing reported

    const ScriptValue numbers = parse("[3.5, 7]");
    ASSERT_TRUE(numbers.isList());
    EXPECT_TRUE(numbers.listValue()[0].isString());
    EXPECT_TRUE(numbers.listValue()[1].isInteger());
}

TEST_F(JsonTest, EscapesGiveRealControlCharacters) {
    const ScriptValue v = parse("[\"linha\\num\", \"tab\\there\", \"\\u0000\"]");
    ASSERT_TRUE(v.isList());
    EXPECT_EQ(v.listValue()[0].text(), "linha\num");
    EXPECT_EQ(v.listValue()[1].text(), "tab\there");
    EXPECT_EQ(v.listValue()[2].text(), "?");
}

TEST_F(JsonTest, TextFormReadsBack) {
    const ScriptValue v = parse("{\"nome\": \"Zé \\\"Bala\\\"\", \"itens\": [1, 2, [], {\"x\": \"-3\"}], \"vazio\": {}}");
    ASSERT_TRUE(v.isDict());
    const ScriptValue again = script::parseJsonText(script::toText(v));
    EXPECT_TRUE(script::valuesEqual(v, again)) << textOf(again);
    EXPECT_EQ(textOf(again), textOf(v));
}

TEST_F(JsonTest, MalformedTextIsReportedAndGivesInvalid) {
    struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"[1}", "Esperava ] em vez de }"},
        {"{\"a\": [1, 2}", "Esperava ] em vez de }"},
        {"]", "Caractere ] inesperado"},
        {"[1 2]", "Caractere 2 inesperado"},
        {"{\"a\" 1}", "Caractere 1 inesperado"},
        {"{1: 2}", "Caractere 1 inesperado"},
        {"[1,]", "Caractere ] inesperado"},
        {"[,1]", "Caractere , inesperado"},
        {"[1,", "Esperava ] em vez de EOL"},
        {"{\"a\": 1", "Esperava } em vez de EOL"},
        {"\"aberta", "Faltou delimitar o fim da cadeia"},
        {"[1 .. 3]", "Caractere . inesperado"},
        {"[-]", "Caractere - inesperado"},
        {"[nulo]", "Caractere n inesperado"},
        {"1 2", "Caractere 2 inesperado"},
        // Words of the language are not JSON: nothing is called or read.
        {"[DATA]", "Caractere D inesperado"},
        {"[TERMINA]", "Caractere T inesperado"},
    };
    for (const auto& c : cases) {
        const ScriptValue v = parse(c.json);
        EXPECT_TRUE(v.isInvalid()) << c.json << " gave " << textOf(v);
        EXPECT_EQ(output(), std::string(c.message) + "\n") << c.json;
    }
}

TEST_F(JsonTest, EmptyTextGivesInvalidSilently) {
    EXPECT_TRUE(parse("").isInvalid());
    EXPECT_TRUE(parse("  \n \n").isInvalid());
    EXPECT_EQ(output(), "");
}

TEST_F(JsonTest, DeepNestingIsRefused) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_TRUE(script::parseJsonText(deep).isInvalid());
    EXPECT_EQ(output(), "Expressão complexa demais\n");
    // A nesting that real data uses is read.
    const std::string fair = std::string(100, '[') + "1" + std::string(100, ']');
    EXPECT_TRUE(script::parseJsonText(fair).isList());
}

TEST_F(JsonTest, ReadingStopsWhereTheValueCloses) {
    const std::vector<std::string> lines = {"{\"a\": [1,", "  2], \"b\": \"]\"}   ignorado", "[\"nunca lida\"]"};
    size_t next = 0;
    const ScriptValue v = script::readJson([&]() -> std::optional<std::string> {
        if (next >= lines.size()) return std::nullopt;
        return lines[next++];
    });
    EXPECT_EQ(textOf(v), "{\"a\" : [1, 2], \"b\" : \"]\"}");
    EXPECT_EQ(next, 2u);

    // A line break counts as a blank, also between the parts of a number or a word.
    EXPECT_EQ(textOf(parse("[12\n34, tr\nue]")), "inválido");
    EXPECT_EQ(output(), "Caractere 3 inesperado\n");
}

}  // namespace
