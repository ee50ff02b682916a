/*
 * Checks the script value layer: how integers, ranges, strings, lists, dictionaries, undefined and
 * invalid values are built, printed, parsed, combined by operators, indexed and stored into. It
 * also covers sharing, deep copy, the live-body counters and Dict ordering. Short helpers build
 * the values, and show prefixes each result with a kind tag so an integer and its digit string
 * compare differently. The fixture sends reported messages to a vector as UTF-8. Table-driven
 * cases take those messages after each call, so an unexpected message fails the case as surely as
 * a wrong value.
 */
#include "script/value.h"

#include "script/lex.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/text.h"
#include "script/errors.h"

namespace {

using namespace script;
using base::cp1252;

ScriptValue I(int32_t n) { return ScriptValue::integer(n); }
ScriptValue S(std::string s) { return ScriptValue::string(std::move(s)); }
ScriptValue R(int32_t low, int32_t high) { return ScriptValue::range(low, high); }
ScriptValue U() { return ScriptValue::undefined(); }
ScriptValue X() { return ScriptValue::invalid(); }
// Called with no arguments it gives an empty list.
ScriptValue L(std::initializer_list<ScriptValue> elements = {}) { return ScriptValue::list(List(elements)); }
// Entries are added with put in the order written, which is the order toText prints them.
ScriptValue D(std::initializer_list<std::pair<const char*, ScriptValue>> entries = {}) {
    Dict d;
    for (const auto& [key, value] : entries) d.put(key, value);
    return ScriptValue::dict(std::move(d));
}

// A value as the tests write it: a kind tag and the text form.
std::string show(const ScriptValue& v) {
    // Indexed by kind(), so this order must follow the kind numbering. Invalid and undefined show
    // only their tag; the rest add their text form.
    static const char* tags[] = {"inv", "undef", "i:", "r:", "s:", "d:", "l:"};
    if (v.isInvalid() || v.isUndefined()) return tags[v.kind()];
    return tags[v.kind()] + toText(v);
}

// Catches what the layer reports, in UTF-8 for readable expectations.
class ValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The numeric argument is ignored; only the message text is kept.
        setErrorSink([this](int, std::string_view message) { errors.push_back(base::toUtf8(message)); });
    }
    // Puts the default sink back, which keeps messages for the lower layers' tests that read them.
    void TearDown() override { setErrorSink({}); }
    // Returns the messages gathered so far and leaves the vector empty, so each case sees only its
    // own.
    std::vector<std::string> takeErrors() { return std::exchange(errors, {}); }
    std::vector<std::string> errors;
};

// A null expectation means the case must report nothing.
std::vector<std::string> expected(const char* error) {
    return error ? std::vector<std::string>{error} : std::vector<std::string>{};
}

TEST_F(ValueTest, TextForms) {
    struct { ScriptValue v; const char* text; } cases[] = {
        {I(-42), "-42"},
        {R(1, 3), "[1:3]"},
        {S("casa"), "casa"},
        {U(), "indefinido"},
        {X(), "inválido"},
        // String values in a dictionary are quoted with inner quotes doubled; in a list they
        // are plain, and an invalid element is a "?".
        {D({{"a", S("di\"z")}, {"b", I(1)}, {"c", L({S("x"), X(), U()})}}),
         R"({"a" : "di""z", "b" : 1, "c" : [x, ?, indefinido]})"},
        {L({D({{"k", S("v")}}), L(), R(2, 1)}), R"([{"k" : "v"}, [], [2:1]])"},
        {D(), "{}"},
    };
    // kindWord is compared against cp1252 text, so text forms are code page 1252 and are turned
    // into UTF-8 before the comparison.
    for (const auto& c : cases) EXPECT_EQ(base::toUtf8(toText(c.v)), c.text) << c.text;
    EXPECT_EQ(kindWord(VK_DICT), cp1252("dicionário"));
    EXPECT_EQ(kindWord(VK_INVALID), cp1252("inválido"));
}

// The cases show what the parser accepts. Leading blanks and one sign are allowed. Besides
// decimal, "$", "x", "X" and lowercase "0x" mark hexadecimal, but "0X" does not. Trailing blanks,
// a bare sign or prefix, and any stray character are refused. Leading zeros do not count toward
// overflow.
TEST_F(ValueTest, ParseIntegerText) {
    struct { const char* in; std::optional<int32_t> out; } cases[] = {
        {"42", 42}, {" \t+7", 7}, {"-7", -7}, {"007", 7}, {"$ff", 255}, {"xFF", 255}, {"X10", 16},
        {"0x1f", 31}, {"-$10", -16}, {"0", 0},
        {"", std::nullopt}, {" ", std::nullopt}, {"+", std::nullopt}, {"12a", std::nullopt},
        {"12 ", std::nullopt}, {"0x", std::nullopt}, {"$", std::nullopt}, {"1.5", std::nullopt},
        {"0X10", std::nullopt}, {"abc", std::nullopt},
        // A number fits in 32 bits or is no number: nothing wraps.
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"000000000000000000042", 42},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"4294967297", std::nullopt},
        {"99999999999", std::nullopt}, {"99999999999999999999", std::nullopt},
        // Hexadecimal may use all 32 bits, read as a signed number; a negative one only down
        // to -2147483648.
        {"$FFFFFFFF", -1}, {"0x80000000", INT32_MIN}, {"$100000000", std::nullopt},
        {"-$80000000", INT32_MIN}, {"-$80000001", std::nullopt}, {"-$FFFFFFFF", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIntegerText(c.in), c.out) << '"' << c.in << '"';
}

// toInteger parses strings, with a leading blank allowed, and gives invalid when the text is no
// number; lists and undefined come back unchanged.
TEST_F(ValueTest, ConversionsAndTruth) {
    EXPECT_EQ(show(toInteger(S(" 12"))), "i:12");
    EXPECT_EQ(show(toInteger(S("a"))), "inv");
    EXPECT_EQ(show(toInteger(L({I(1)}))), "l:[1]");
    EXPECT_EQ(show(toInteger(U())), "undef");
    // Only emptiness makes a string false, so "0" is true. Undefined, invalid and ranges are
    // always false.
    struct { ScriptValue v; bool truth; } cases[] = {
        {I(0), false}, {I(-3), true}, {S(""), false}, {S("0"), true}, {L(), false}, {L({I(0)}), true},
        {D(), false}, {D({{"a", I(0)}}), true}, {U(), false}, {X(), false}, {R(1, 2), false},
    };
    for (const auto& c : cases) EXPECT_EQ(truth(c.v), c.truth) << show(c.v);
}

TEST_F(ValueTest, BinaryOperators) {
    // A division by zero is reported but still yields a value: the left operand for division and 0
    // for the remainder.
    const char* kZero = "Divisão por ZERO evitada";
    // A power reports this and gives invalid as soon as a product leaves 32 bits. For example 2^31
    // fails, while (-2)^31 = -2147483648 fits.
    const char* kOverflow = "Estouro durante potenciação";
    // Each case may name the single message its operation must report. The table shows that "+"
    // adds when both sides read as numbers ("10" + 5 = 15) and otherwise concatenates. Comparisons
    // are numeric only when both sides are numbers, so "10" < "9" is false but "10" < "9a" is
    // true. Lists and dictionaries are equal element by element under the same rule.
    struct { uint8_t op; ScriptValue a, b; const char* want; const char* error = nullptr; } cases[] = {
        // "+": numeric strings add, others concatenate.
        {OP_ADD, S("10"), I(5), "i:15"},
        {OP_ADD, S("a"), I(5), "s:a5"},
        {OP_ADD, I(5), S("a"), "s:5a"},
        {OP_ADD, S("10"), S("5"), "i:15"},
        {OP_ADD, S("1"), S("a"), "s:1a"},
        {OP_ADD, L({I(1)}), L({I(2), I(3)}), "l:[1, 2, 3]"},
        {OP_ADD, D({{"a", I(1)}, {"b", I(2)}}), D({{"b", I(3)}, {"c", I(4)}}), R"(d:{"a" : 1, "b" : 3, "c" : 4})"},
        {OP_ADD, L(), I(1), "inv"},
        {OP_ADD, U(), I(1), "inv"},
        // Comparisons: numeric when both are numbers, else byte-wise.
        {OP_EQ, S("abc"), S("ABC"), "i:0"},
        {OP_EQ, S("007"), I(7), "i:1"},
        {OP_LT, S("10"), S("9"), "i:0"},
        {OP_LT, S("10"), S("9a"), "i:1"},
        {OP_EQ, I(5), S("5a"), "i:0"},
        {OP_GT, S("b"), S("a"), "i:1"},
        {OP_NE, S("abc"), S("abd"), "i:1"},
        {OP_GT, S("\xE1"), S("z"), "i:1"},  // bytes compare unsigned: "á" after "z"
        {OP_EQ, U(), U(), "i:1"},
        {OP_EQ, U(), I(5), "i:0"},
        {OP_NE, U(), L(), "i:1"},
        {OP_GE, U(), U(), "i:1"},
        {OP_GT, U(), U(), "i:0"},
        {OP_LT, U(), I(5), "i:0"},
        {OP_EQ, L({I(1), S("2")}), L({S("1"), I(2)}), "i:1"},
        {OP_EQ, D({{"a", I(1)}}), D({{"a", S("1")}}), "i:1"},
        {OP_NE, L({I(1)}), L({I(1), I(2)}), "i:1"},
        {OP_LT, L(), L(), "inv"},
        {OP_EQ, R(1, 2), R(1, 2), "inv"},
        {OP_EQ, I(1), L(), "inv"},
        // Start, end, containment.
        {OP_STARTS, S("casa"), S("ca"), "i:1"},
        {OP_ENDS, S("casa"), S("sa"), "i:1"},
        {OP_ENDS, S("abab"), S("ab"), "i:1"},
        {OP_CONTAINS, S("casa"), S("as"), "i:1"},
        {OP_STARTS, S("casa"), S("sa"), "i:0"},
        {OP_CONTAINS, S("casa"), S(""), "i:0"},
        {OP_CONTAINS, L({I(1), I(2), I(3)}), L({I(2), I(3)}), "i:1"},
        {OP_STARTS, L({I(1), I(2), I(3)}), L({I(2)}), "i:0"},
        {OP_ENDS, L({I(1), I(2), I(3)}), L({I(3)}), "i:1"},
        {OP_CONTAINS, I(12), I(1), "inv"},
        // Arithmetic wraps in 32 bits.
        {OP_ADD, I(INT32_MAX), I(1), "i:-2147483648"},
        {OP_SUB, I(INT32_MIN), I(1), "i:2147483647"},
        {OP_MUL, I(65536), I(65536), "i:0"},
        {OP_MUL, S("5"), S("3"), "i:15"},
        {OP_SUB, S("a"), I(1), "inv"},
        {OP_DIV, I(-7), I(2), "i:-3"},
        {OP_MOD, I(-7), I(2), "i:-1"},
        {OP_DIV, I(7), I(0), "i:7", kZero},
        {OP_MOD, I(7), I(0), "i:0", kZero},
        {OP_DIV, I(INT32_MIN), I(-1), "i:-2147483648"},
        {OP_MOD, I(INT32_MIN), I(-1), "i:0"},
        {OP_DIV, S("a"), I(0), "inv"},
        // Powers: overflow is caught at every multiplication.
        {OP_POW, I(2), I(31), "inv", kOverflow},
        {OP_POW, I(2), I(30), "i:1073741824"},
        {OP_POW, I(2), I(64), "inv", kOverflow},
        {OP_POW, I(-2), I(31), "i:-2147483648"},
        {OP_POW, I(-2), I(32), "inv", kOverflow},
        {OP_POW, I(3), I(3), "i:27"},
        {OP_POW, I(2), I(0), "i:1"},
        {OP_POW, I(2), I(-1), "i:1"},
        {OP_POW, I(0), I(5), "i:0"},
        {OP_POW, I(1), I(INT32_MAX), "i:1"},
        {OP_POW, I(-1), I(INT32_MAX), "i:-1"},
        {OP_POW, S("2"), I(3), "i:8"},
        // Collections: "-" keeps what the right side lacks, "*" what it holds.
        {OP_SUB, L({I(1), I(2), I(3), I(2)}), L({I(2)}), "l:[1, 3]"},
        {OP_MUL, L({I(1), I(2), I(3), I(2)}), L({I(2), I(3)}), "l:[2, 3, 2]"},
        {OP_SUB, D({{"a", I(1)}, {"b", I(2)}}), D({{"a", I(1)}, {"b", I(9)}}), R"(d:{"b" : 2})"},
        {OP_MUL, D({{"a", I(1)}, {"b", I(2)}}), D({{"a", I(1)}, {"b", I(9)}}), R"(d:{"a" : 1})"},
        {OP_MUL, L(), D(), "inv"},
        // E, OU take truth values; an invalid operand spoils them.
        {OP_AND, I(1), I(0), "i:0"},
        {OP_OR, I(1), I(0), "i:1"},
        {OP_AND, S("x"), L({I(1)}), "i:1"},
        {OP_OR, X(), I(1), "inv"},
        {OP_RANGE, I(1), I(3), "r:[1:3]"},
        {OP_RANGE, S("1"), I(3), "inv"},
        {OP_BAR, I(1), I(3), "inv"},
    };
    // Each case is described by both operands and the operator's number, so a failure says which
    // case it was.
    for (const auto& c : cases) {
        std::string what = show(c.a) + " op" + std::to_string(c.op) + " " + show(c.b);
        // The result goes through show before UTF-8, so both its kind and its text are checked.
        EXPECT_EQ(base::toUtf8(show(binaryOperator(c.op, c.a, c.b))), c.want) << what;
        // Also catches a message reported by an operation that should report none.
        EXPECT_EQ(takeErrors(), expected(c.error)) << what;
    }
}

// Cases show that "-" reverses strings and lists and negates integers, with -2147483648 staying as
// it is. On a list, "+" and "*" fold the elements, and ">" and "<" pick the extreme as ">" orders
// them, so "10" beats "9". An empty or mixed list gives invalid, and a value that is not a list
// passes unchanged.
TEST_F(ValueTest, PrefixOperatorsAndBars) {
    struct { uint8_t op; ScriptValue v; const char* want; } cases[] = {
        {OP_SUB, S("abc"), "s:cba"},
        {OP_SUB, I(5), "i:-5"},
        {OP_SUB, I(INT32_MIN), "i:-2147483648"},
        {OP_SUB, L({I(1), S("b"), I(3)}), "l:[3, b, 1]"},
        {OP_SUB, D(), "inv"},
        {OP_SUB, R(1, 2), "inv"},
        {OP_ADD, L({I(1), I(2), I(3)}), "i:6"},
        {OP_GT, L({S("b"), S("a")}), "s:b"},
        {OP_LT, L({I(3), I(1), I(2)}), "i:1"},
        {OP_GT, L({S("9"), S("10")}), "s:10"},  // ordered as ">" orders them
        {OP_MUL, L({I(2), I(3), I(4)}), "i:24"},
        {OP_ADD, L({S("a"), S("b")}), "s:ab"},
        {OP_MUL, L({S("a")}), "inv"},
        {OP_ADD, L(), "inv"},
        {OP_ADD, L({I(1), S("a")}), "inv"},
        {OP_GT, I(5), "i:5"},  // not a list: passes unchanged
        {OP_MUL, S("x"), "s:x"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(prefixOperator(c.op, c.v)), c.want) << c.want;

    // The bar form gives a string's length, an integer's absolute value and a collection's size;
    // -2147483648 has no positive counterpart and comes back unchanged.
    struct { ScriptValue v; const char* want; } bars[] = {
        {S("abc"), "i:3"}, {I(-5), "i:5"}, {I(INT32_MIN), "i:-2147483648"},
        {D({{"a", I(1)}}), "i:1"}, {L({I(1), I(2)}), "i:2"}, {U(), "inv"}, {R(1, 5), "inv"},
    };
    for (const auto& c : bars) EXPECT_EQ(show(magnitude(c.v)), c.want) << c.want;
}

// Strings are indexed from 1 ("abcdef" at 2 is "b"), lists from 0. A reversed range reverses the
// slice and ranges are clipped, so [9:5] gives "fe". Several keys join their results. With no key,
// a list gives its last element, a dictionary undefined and a string invalid. A dictionary range
// like [4:5] is invalid when key "4" is missing, while missing plain keys among several are
// skipped.
TEST_F(ValueTest, Selectors) {
    const ScriptValue text = S("abcdef");
    const ScriptValue list = L({I(10), I(20), I(30)});
    const ScriptValue dict = D({{"a", I(1)}, {"5", S("x")}, {"6", S("y")}});
    struct { ScriptValue target; SelectorKeys keys; const char* want; } cases[] = {
        {text, {I(2)}, "s:b"},
        {text, {R(2, 4)}, "s:bcd"},
        {text, {R(4, 2)}, "s:dcb"},
        {text, {S("cd")}, "i:3"},
        {text, {S("zz")}, "i:0"},
        {text, {S("2")}, "s:b"},
        {text, {I(9)}, "s:"},
        {text, {R(-5, 100)}, "s:abcdef"},
        {text, {R(9, 5)}, "s:fe"},
        {text, {L({I(1), I(3)})}, "s:ac"},
        {text, {I(1), S("cd")}, "s:a3"},
        {text, {}, "inv"},
        {list, {I(0)}, "i:10"},
        {list, {}, "i:30"},
        {list, {I(5)}, "undef"},
        {list, {I(-1)}, "undef"},
        {list, {S("1")}, "i:20"},
        {list, {S("x")}, "inv"},
        {list, {R(1, 5)}, "l:[20, 30]"},
        {list, {R(2, 0)}, "l:[30, 20, 10]"},
        {list, {R(7, 9)}, "l:[]"},
        {list, {I(0), I(2)}, "l:[10, 30]"},
        {list, {L({I(2), I(0)})}, "l:[30, 10]"},
        {list, {I(0), U()}, "inv"},
        {dict, {S("a")}, "i:1"},
        {dict, {I(5)}, "s:x"},
        {dict, {S("zz")}, "undef"},
        {dict, {}, "undef"},
        {dict, {R(5, 6)}, R"(d:{"5" : "x", "6" : "y"})"},
        {dict, {R(6, 5)}, R"(d:{"6" : "y", "5" : "x"})"},
        {dict, {R(4, 5)}, "inv"},
        {dict, {S("a"), I(5), S("zz")}, R"(d:{"a" : 1, "5" : "x"})"},
        {dict, {L({I(6), S("a")})}, R"(d:{"6" : "y", "a" : 1})"},
        {dict, {D({{"k", S("a")}})}, R"(d:{"a" : 1})"},
        {I(5), {I(1)}, "inv"},
        {U(), {}, "inv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(applySelector(c.target, c.keys)), c.want) << show(c.target) << " " << c.want;
}

// Each path element is one level's keys. An empty key set appends, and on a list so does the index
// equal to its size. Integer keys are stored as text in dictionaries. On strings, an integer value
// is stored as its text, a range is replaced by the value, and "" deletes the character. A failure
// leaves the root unchanged, returns false and reports one message naming "x".
TEST_F(ValueTest, StoreThroughSelectors) {
    const char* kNotIndexable = "\"x\" é do tipo \"inteiro\", não é indexável";
    struct {
        ScriptValue root;
        std::vector<SelectorKeys> path;
        ScriptValue value;
        const char* want;
        const char* error = nullptr;
    } cases[] = {
        {L({I(10), I(20)}), {{I(0)}}, I(5), "l:[5, 20]"},
        {L({I(10), I(20)}), {{S("1")}}, I(5), "l:[10, 5]"},
        {L({I(10), I(20)}), {{I(2)}}, I(30), "l:[10, 20, 30]"},
        {L({I(10), I(20)}), {{}}, I(30), "l:[10, 20, 30]"},
        {L({I(10), I(20)}), {{I(3)}}, I(5), "l:[10, 20]", "Índice inválido: \"3\" para \"x\""},
        {L({I(10), I(20)}), {{I(0), I(1)}}, I(5), "l:[10, 20]", "Índice inválido: \"0, 1\" para \"x\""},
        {L({L({I(1)})}), {{}, {}}, I(2), "l:[[1, 2]]"},
        {L({I(1)}), {{I(0)}, {I(0)}}, I(2), "l:[1]", kNotIndexable},
        {D({{"a", I(1)}}), {{S("b")}}, I(2), R"(d:{"a" : 1, "b" : 2})"},
        {D({{"a", I(1)}}), {{S("a")}}, I(2), R"(d:{"a" : 2})"},
        {D({{"a", I(1)}}), {{I(7)}}, I(2), R"(d:{"a" : 1, "7" : 2})"},
        {D({{"a", L({I(1), I(2)})}}), {{S("a")}, {I(1)}}, I(9), R"(d:{"a" : [1, 9]})"},
        {D({{"a", I(1)}}), {{S("z")}, {I(0)}}, I(9), R"(d:{"a" : 1})", "Índice inválido: \"z\" para \"x\""},
        {D(), {{}}, I(9), "d:{}", "Índice inválido: \"\" para \"x\""},
        {S("abc"), {{I(1)}}, S("X"), "s:Xbc"},
        {S("abc"), {{I(2)}}, I(7), "s:a7c"},
        {S("abc"), {{I(4)}}, S("d"), "s:abcd"},
        {S("abc"), {{R(2, 3)}}, S("ZZZ"), "s:aZZZ"},
        {S("abc"), {{I(2)}}, S(""), "s:ac"},
        {S("abc"), {{I(9)}}, S("x"), "s:abc", "Índice inválido: \"9\" para \"x\""},
        {S("abc"), {{I(1)}}, L(), "s:abc", "Valor a ser atribuído é incompatível com uma cadeia"},
        {S("abc"), {{I(1)}, {I(1)}}, S("x"), "s:abc", "Índice inválido: \"1\" para \"x\""},
        {I(5), {{I(0)}}, I(1), "i:5", kNotIndexable},
        {U(), {{I(0)}}, I(1), "undef", "\"x\" é do tipo \"indefinido\", não é indexável"},
        {I(5), {}, S("novo"), "s:novo"},
    };
    for (auto& c : cases) {
        std::string what = show(c.root) + " " + c.want;
        // The name passed here is the one the messages quote, which is why every expected message
        // says "x".
        bool stored = storeThroughSelectors(c.root, c.path, c.value, "x");
        EXPECT_EQ(stored, c.error == nullptr) << what;
        EXPECT_EQ(show(c.root), c.want) << what;
        EXPECT_EQ(takeErrors(), expected(c.error)) << what;
    }
}

// Copying a list shares its body and counts one more holder, so an append through b shows in a.
TEST_F(ValueTest, CollectionsAreSharedAndStringsAreNot) {
    ScriptValue a = L({I(1)});
    ScriptValue b = a;
    EXPECT_EQ(a.shareCount(), 2);
    SelectorKeys append;
    ASSERT_TRUE(storeThroughSelectors(b, {&append, 1}, I(2), "b"));
    EXPECT_EQ(toText(a), "[1, 2]");  // the same list

    // A string stored into keeps its other holders unchanged.
    ScriptValue s = S("abc");
    ScriptValue t = s;
    // Strings are changed on their own copy: t keeps "abc" after s is stored into.
    SelectorKeys first{I(1)};
    ASSERT_TRUE(storeThroughSelectors(s, {&first, 1}, S("X"), "s"));
    EXPECT_EQ(toText(s), "Xbc");
    EXPECT_EQ(toText(t), "abc");

    // Moving hands the share over without counting.
    ScriptValue c = std::move(b);
    // A moved-from value is left invalid, and the share count does not change.
    EXPECT_TRUE(b.isInvalid());
    EXPECT_EQ(a.shareCount(), 2);
    // Replacing c's value drops its share; integers have no body to share, so their count is 0.
    c = I(3);
    EXPECT_EQ(a.shareCount(), 1);
    EXPECT_EQ(I(3).shareCount(), 0);
}

TEST_F(ValueTest, DeepCopySeparatesEveryLevel) {
    ScriptValue inner = L({I(1)});
    ScriptValue a = D({{"l", inner}, {"s", S("x")}});
    // The copy duplicates each nested collection and string. Appending to the copy's inner list
    // leaves the original alone, and the copy's string has a single holder.
    ScriptValue copy = deepCopy(a);
    copy.dictValue().find("l")->listValue().push_back(I(2));
    EXPECT_EQ(toText(a), R"({"l" : [1], "s" : "x"})");
    EXPECT_EQ(toText(copy), R"({"l" : [1, 2], "s" : "x"})");
    // The original dictionary's entry and the local inner are the two holders; the copy added
    // none.
    EXPECT_EQ(inner.shareCount(), 2);  // the original's entry and ours
    EXPECT_EQ(copy.dictValue().find("s")->shareCount(), 1);
    EXPECT_TRUE(valuesEqual(deepCopy(inner), inner));
    // Values without a collection body give invalid when deep-copied.
    EXPECT_TRUE(deepCopy(I(5)).isInvalid());
    EXPECT_TRUE(deepCopy(U()).isInvalid());
}

TEST_F(ValueTest, CountersWalkTheLiveBodies) {
    const ValueCounters before = valueCounters();
    {
        ScriptValue d = D({{"a", I(1)}, {"b", S("x")}});
        ScriptValue l = L({I(1), I(2), I(3)});
        ScriptValue shared = l;
        ValueCounters now = valueCounters();
        // The shared copy of the list adds no body and integers have none, so only three bodies
        // appear; the nodes are the dictionary's 2 entries and the list's 3 elements.
        EXPECT_EQ(now.bodies - before.bodies, 3);  // the dictionary, its string, the list
        EXPECT_EQ(now.dictionaryNodes - before.dictionaryNodes, 2);
        EXPECT_EQ(now.listNodes - before.listNodes, 3);
    }
    // Leaving the block frees everything it made, so every counter is back to its starting value.
    ValueCounters after = valueCounters();
    EXPECT_EQ(after.bodies, before.bodies);
    EXPECT_EQ(after.dictionaryNodes, before.dictionaryNodes);
    EXPECT_EQ(after.listNodes, before.listNodes);
}

TEST_F(ValueTest, DictKeepsInsertionOrderThroughErase) {
    Dict d;
    for (int i = 0; i < 20; ++i) d.put("k" + std::to_string(i), I(i));  // past the indexed size
    // Putting an existing key replaces its value in place: "k3" keeps position 3.
    d.put("k3", I(33));
    EXPECT_EQ(d.at(3).first, "k3");
    EXPECT_EQ(show(*d.find("k3")), "i:33");
    // erase returns the removed value, or nothing when the key is absent; the entries after it
    // move down one place, so position 5 becomes "k6".
    EXPECT_EQ(show(*d.erase("k5")), "i:5");
    EXPECT_FALSE(d.erase("k5"));
    EXPECT_EQ(d.find("k5"), nullptr);
    EXPECT_EQ(d.at(5).first, "k6");
    EXPECT_EQ(show(*d.find("k19")), "i:19");
    // A key put again after its erase is a new entry at the end, position 19.
    d.put("k5", I(50));
    EXPECT_EQ(d.at(19).first, "k5");
    EXPECT_EQ(d.size(), 20u);

    // The same ordering rules hold below the size where indexing starts.
    Dict small;
    small.put("b", I(1));
    small.put("a", I(2));
    small.put("c", I(3));
    small.erase("a");
    EXPECT_EQ(toText(ScriptValue::dict(small)), R"({"b" : 1, "c" : 3})");
}

TEST_F(ValueTest, DeepAndCyclicNestingNeitherCrashesNorLoops) {
    ScriptValue deep = L();
    // 300000 levels of nesting: printing, comparing and copying must all finish without exhausting
    // the stack, and deepCopy gives invalid for a value this deep.
    for (int i = 0; i < 300000; ++i) deep = L({deep});
    EXPECT_EQ(toText(deep).substr(0, 4), "[[[[");
    EXPECT_TRUE(deepCopy(deep).isInvalid());
    EXPECT_TRUE(valuesEqual(deep, deep));
    deep = I(0);  // frees every level without recursing

    ScriptValue cycle = L({I(1)});
    SelectorKeys append;
    // Storing a list into itself adds a shared reference, not a copy, so the list now contains
    // itself; printing shows "..." where it would repeat.
    ASSERT_TRUE(storeThroughSelectors(cycle, {&append, 1}, cycle, "x"));
    EXPECT_NE(toText(cycle).find("..."), std::string::npos);
    cycle.listValue().clear();  // break the cycle so the body can go
}

}  // namespace

namespace {

// Past a handful of entries a dictionary is indexed; order, replacement and removal must stay
// exactly as for a small one.
TEST(Dict, BigDictionariesKeepOrderThroughPutsAndErases) {
    script::Dict d;
    // 1000 entries, far past the size where indexing starts.
    for (int i = 0; i < 1000; ++i) d.put("k" + std::to_string(i), script::ScriptValue::integer(i));
    // "k7" is replaced before the erases. 7 is not a multiple of 3, so it survives and shows that
    // the new value kept its place.
    d.put("k7", script::ScriptValue::integer(-7));
    // Erasing k0, k3, … k999 removes 334 entries and leaves 666.
    for (int i = 0; i < 1000; i += 3) ASSERT_TRUE(d.erase("k" + std::to_string(i)).has_value());
    EXPECT_FALSE(d.erase("k0").has_value());
    EXPECT_EQ(d.size(), 666u);
    EXPECT_EQ(d.find("k7")->integerValue(), -7);
    EXPECT_EQ(d.find("k3"), nullptr);
    EXPECT_EQ(d.find("k998")->integerValue(), 998);
    int previous = -1;
    // The survivors come out in ascending number, which is their insertion order, with none
    // divisible by 3.
    for (const auto& [key, value] : d) {
        const int n = std::stoi(key.substr(1));
        EXPECT_GT(n, previous);
        EXPECT_NE(n % 3, 0);
        previous = n;
    }
    // A new key is appended after the last survivor.
    d.put("novo", script::ScriptValue::integer(1));
    EXPECT_EQ(d.at(d.size() - 1).first, "novo");
}

}  // namespace
