/*
 * Implements the language's native functions. Each routine reads its arguments by index, starting
 * at 1, and sets its value through setNativeResult. It returns true once a result is set and false
 * when it refuses its arguments. kNatives pairs each name with its routine, its maximum argument
 * count and its call flags, and the registration functions copy that table into the symbol table.
 * The file natives also set an I/O status on slot 0 and on the calling script's slot, so a later
 * status check in that script sees it.
 */
#include "script/native.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/paths.h"
#include "base/random.h"
#include "base/text.h"
#include "script/compile.h"
#include "script/errors.h"
#include "script/files.h"
#include "script/interp.h"
#include "script/json.h"
#include "script/lex.h"
#include "script/symbol_table.h"

namespace script {

namespace {

// Literals here are written in UTF-8, while the language's texts are code page 1252, so accented
// messages pass through this first.
std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

// The moment of the last reset on the monotonic clock: TEMPO counts from it, so a run across
// midnight, or across a change of the wall clock, still counts forwards.
int64_t g_resetMs = 0;

ScriptValue& arg(int index) { return nativeArgument(index); }

bool result(ScriptValue v) {
    setNativeResult(std::move(v));
    return true;
}
// The language's integers are 32-bit, so the value is narrowed before it becomes a result.
bool integerResult(int64_t n) { return result(ScriptValue::integer(static_cast<int32_t>(n))); }
bool undefinedResult() { return result(ScriptValue::undefined()); }

// An argument declared "int": strings that hold numbers count.
std::optional<int32_t> integerArgument(int index) {
    // A value that does not read as a number stays non-integer after toInteger, and the caller
    // then gets no value.
    const ScriptValue v = toInteger(arg(index));
    if (!v.isInteger()) return std::nullopt;
    return v.integerValue();
}

std::optional<int> descriptorArgument() {
    std::optional<int32_t> n = integerArgument(1);
    // The descriptor is always the first argument. A negative number, one at kDescriptors or
    // above, or a non-number gives no descriptor, and the caller refuses the call.
    if (!n || *n < 0 || *n >= kDescriptors) return std::nullopt;
    return *n;
}

// A native runs as slot 0, whose status nobody reads while a script runs; the script that
// called it keeps the status too, so that CHECA sees what ABREARQ and CONTEUDO did.
void setIoStatus(int32_t status) {
    InterpState& st = interp();
    slot(0).ioStatus = status;
    // The frame at frameBase records the slot of the script that made the call. A caller of 0 was
    // just set, and an out-of-range caller is skipped.
    const int32_t caller = st.stack[static_cast<size_t>(st.frameBase)].slot;
    if (caller > 0 && caller < kSlots) slot(caller).ioStatus = status;
}

std::string twoDigits(int n) {
    char text[8];
    // Pads to two digits, so 7 becomes "07".
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// --- files ---------------------------------------------------------------------------------

bool nativeAbreArq() {
    std::optional<int> n = descriptorArgument();
    const ScriptValue& name = arg(2);
    const ScriptValue& mode = arg(3);
    // Arguments are the descriptor, the file name and the mode. The mode must be the single letter
    // L, E or A, in either case; anything else refuses the call before any file is touched.
    if (!n || !name.isString() || !mode.isString()) return false;
    const std::string letter = base::upperCaseText(mode.text());
    if (letter != "L" && letter != "E" && letter != "A") return false;
    const bool opened = openFileDescriptor(*n, name.text(), letter[0]);
    // The status is 0 on success and 1 on failure, while the result gives 1 or 0 as the language's
    // truth values.
    setIoStatus(opened ? 0 : 1);
    return integerResult(opened ? 1 : 0);
}

bool nativeFimArq() {
    std::optional<int> n = descriptorArgument();
    if (!n) return false;
    // FDA and FIMARQ both land here.
    return integerResult(descriptorAtEnd(*n) ? 1 : 0);
}

// The lines of a text, without their line ends (LF or CR LF); a last line end adds no line.
List textLines(std::string_view text) {
    List lines;
    size_t pos = 0;
    // For "a\r\nb\n" the loop yields "a", then "b", and pos ends at 5, the size, so the last LF
    // adds no empty line. "a\n\nb" gives "a", "" and "b", and an empty text gives an empty list.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(ScriptValue::string(std::string(line)));
        // end + 1 skips the LF. When no LF was left, end is the size and pos passes it, which ends
        // the loop.
        pos = end + 1;
    }
    return lines;
}

bool nativeConteudo() {
    const ScriptValue& name = arg(1);
    const ScriptValue& form = arg(2);
    if (!name.isString()) return false;
    bool json = false;
    // A second argument that is not a string reads the file as a list of lines. A string must be
    // JSON or LISTA, in either case.
    if (form.isString()) {
        const std::string word = base::upperCaseText(form.text());
        if (word == "JSON") json = true;
        else if (word != "LISTA") return false;
    }
    auto bytes = base::readFileBytes(base::resolveExisting(name.text()));
    if (!bytes) {
        // A read error whose code is zero still records status 1, so the status always tells
        // failure from success.
        setIoStatus(bytes.error().value() ? bytes.error().value() : 1);
        return false;
    }
    setIoStatus(0);
    if (!json) return result(ScriptValue::list(textLines(*bytes)));
    // JSON travels as UTF-8; a file that is UTF-8 is read as such, others as the code page.
    ScriptValue value = parseJsonText(base::decodeText(*bytes).text);
    // Text that does not parse as JSON fails the call, even though the status already says the
    // read succeeded.
    if (value.isInvalid()) return false;
    return result(std::move(value));
}

// Attribute bits as scripts know them from their first home: 1 read-only, 2 hidden, 4 system,
// 8 volume, 16 directory, 32 archive. A name starting with "." is hidden and shows only when
// everything is asked for; what is neither a folder nor a plain file counts as system.
int attributesOf(const std::string& folder, const std::string& name) {
    // The dot test comes first, so a hidden folder reports only bit 2. Neither DIR (16) nor ARQ
    // (32) shows it; only the full mask of 63 does.
    if (name.starts_with('.')) return 2;
    std::error_code ec;
    const auto status = std::filesystem::status(base::joinPath(folder, name), ec);
    if (ec) return 4;
    if (status.type() == std::filesystem::file_type::directory) return 16;
    if (status.type() == std::filesystem::file_type::regular) return 32;
    return 4;
}

bool nativeDiretorio() {
    const ScriptValue& folderArg = arg(1);
    const ScriptValue& selection = arg(2);
    if (!folderArg.isString()) return false;
    // 63 sets all six attribute bits, so with no selection every entry passes.
    int mask = 63;
    if (selection.isString()) {
        const std::string word = base::upperCaseText(selection.text());
        if (word == "DIR") {
            mask = 16;
        } else if (word == "ARQ") {
            mask = 32;
        } else if (word != "TUDO") {
            // An unknown selection word is reported, and the mask stays at 63.
            reportError(msg("Argumento inválido para a função DIRETÓRIO: ") + selection.text());
        }
    }
    // An empty folder name lists the current folder.
    const std::string folder = folderArg.text().empty() ? "." : base::resolveExisting(folderArg.text());
    List names;
    // An entry is kept when any of its attribute bits is in the mask, and its name is converted
    // back from the system's path form.
    for (const std::string& entry : base::listDirectory(folder))
        if (attributesOf(folder, entry) & mask) names.push_back(ScriptValue::string(base::fromSystemPath(entry)));
    return result(ScriptValue::list(std::move(names)));
}

// --- time ----------------------------------------------------------------------------------

bool nativeData() {
    const std::tm t = base::clock().localTime();
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900 in day/month/year.
    return result(ScriptValue::string(twoDigits(t.tm_mday) + "/" + twoDigits(t.tm_mon + 1) + "/" +
                                      std::to_string(t.tm_year + 1900)));
}

bool nativeDia() {
    // Indexed by tm_wday, where 0 is Sunday; the two accented names are converted to the code page
    // once.
    static const std::string kDays[] = {"Domingo", "Segunda", msg("Terça"), "Quarta",
                                        "Quinta",  "Sexta",   msg("Sábado")};
    const int day = base::clock().localTime().tm_wday;
    // A weekday outside 0..6 falls back to Domingo rather than read past the array.
    return result(ScriptValue::string(kDays[day >= 0 && day < 7 ? day : 0]));
}

bool nativeHora() {
    const std::tm t = base::clock().localTime();
    return result(ScriptValue::string(twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec)));
}

bool nativeTempo() {
    // Milliseconds since the last reset, divided by 10: 12345 ms gives "1234" hundredths, as a
    // string.
    const int64_t hundredths = (base::clock().nowMs() - g_resetMs) / 10;
    return result(ScriptValue::string(std::to_string(hundredths)));
}

// --- values --------------------------------------------------------------------------------

bool nativeChaves() {
    const ScriptValue& d = arg(1);
    // Anything but a dictionary gives undefined rather than failing the call.
    if (!d.isDict()) return undefinedResult();
    List keys;
    // Keys come in the dictionary's own iteration order.
    for (const auto& [key, value] : d.dictValue()) keys.push_back(ScriptValue::string(key));
    return result(ScriptValue::list(std::move(keys)));
}

bool nativeChr() {
    std::optional<int32_t> code = integerArgument(1);
    // One byte of the code page: a code outside it has no character.
    if (!code || *code < 0 || *code > 255) return undefinedResult();
    return result(ScriptValue::string(std::string(1, static_cast<char>(*code))));
}

bool nativeDuplica() {
    // deepCopy gives an invalid value when it cannot copy, and the call then fails.
    ScriptValue copy = deepCopy(arg(1));
    if (copy.isInvalid()) return false;
    return result(std::move(copy));
}

// The language's truth values are the integers 0 and 1.
bool nativeFalso() { return integerResult(0); }
bool nativeVerdadeiro() { return integerResult(1); }
bool nativeIndefinido() { return undefinedResult(); }

bool nativeInsere() {
    ScriptValue& target = arg(1);
    if (target.isList()) {
        std::optional<int32_t> at = integerArgument(2);
        // A position that is not a number gives 0 rather than failing the call.
        if (!at) return integerResult(0);
        List& list = target.listValue();
        // Out-of-range positions are clamped: -3 inserts at the front, and 99 appends to a list of
        // 2.
        const int64_t position = std::clamp<int64_t>(*at, 0, static_cast<int64_t>(list.size()));
        list.insert(list.begin() + position, arg(3));
        return integerResult(1);
    }
    if (target.isDict()) {
        const ScriptValue& key = arg(2);
        // Keys must be integers or strings. An integer is stored under its text form, so it names
        // the same entry as that text.
        if (!key.isInteger() && !key.isString()) return false;
        target.dictValue().put(toText(key), arg(3));
        return integerResult(1);
    }
    // Any target other than a list or a dictionary fails the call.
    return false;
}

bool nativeInteiro() {
    const ScriptValue& v = arg(1);
    // Only integers and strings are tried. A string that does not read as a number gives undefined
    // rather than failing.
    if (!v.isInteger() && !v.isString()) return undefinedResult();
    ScriptValue n = toInteger(v);
    return n.isInteger() ? result(std::move(n)) : undefinedResult();
}

// Any value is turned to text first, so a number comes back as its digits.
bool nativeMaiusc() { return result(ScriptValue::string(base::upperCaseText(toText(arg(1))))); }

bool nativeMap() {
    const ScriptValue& name = arg(1);
    const ScriptValue list = arg(2);  // held: the calls below move the frame
    if (!name.isString() || !list.isList()) return false;
    // Looked up as the call sees names, from slot 0: only natives of one argument qualify.
    SymtbEntry* function = lookupSymbol(0, nullptr, foldName(name.text()), false);
    // data2 holds the maximum argument count given at registration, so only natives whose maximum
    // is exactly 1 pass. MAP itself, with 2, cannot be mapped.
    if (!function || function->kind != SK_NATIVE || function->data2 != 1) return false;
    List results;
    results.reserve(list.listValue().size());
    for (const ScriptValue& element : list.listValue()) {
        // Invalid elements are passed as undefined, so the called native never receives an invalid
        // value.
        ScriptValue argument = element.isInvalid() ? ScriptValue::undefined() : element;
        ScriptValue out;
        // One failing call fails MAP as a whole, and the results gathered so far are dropped.
        if (!callFunction(function, std::span<ScriptValue>(&argument, 1), out)) return false;
        results.push_back(std::move(out));
    }
    return result(ScriptValue::list(std::move(results)));
}

bool nativeNao() {
    std::optional<int32_t> n = integerArgument(1);
    if (!n) return false;
    // 0 gives 1, any other number gives 0, and a non-number fails the call.
    return integerResult(*n == 0 ? 1 : 0);
}

bool nativeOrd() {
    const ScriptValue& v = arg(1);
    if (!v.isString() || v.text().empty()) return undefinedResult();
    // The byte is read unsigned, so code page characters above 127 give 128..255 rather than
    // negative numbers.
    return integerResult(static_cast<unsigned char>(v.text()[0]));
}

bool nativePalavra() {
    std::optional<int32_t> n = integerArgument(1);
    const ScriptValue& s = arg(2);
    if (!n || !s.isString()) return false;
    const std::string& text = s.text();
    // Only spaces and tabs separate words.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    int32_t count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && blank(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !blank(text[end])) ++end;
        // Words count from 1: in "  ab\tcd  ", an n of 2 gives "cd". An n of 0, a negative n, or
        // one past the last word leaves the loop and gives undefined.
        if (++count == *n) return result(ScriptValue::string(text.substr(pos, end - pos)));
        pos = end;
    }
    return undefinedResult();
}

bool nativePos() {
    const ScriptValue& needle = arg(1);
    const ScriptValue& haystack = arg(2);
    if (haystack.isList()) {
        const List& list = haystack.listValue();
        for (size_t i = 0; i < list.size(); ++i)
            if (valuesEqual(list[i], needle)) return integerResult(static_cast<int64_t>(i));
        return integerResult(-1);
    }
    if (haystack.isString()) {
        // The needle is turned to text, so a number searches for its digits.
        const std::string text = toText(needle);
        // An empty needle is found nowhere, as the language's "*=*" has it.
        const size_t at = text.empty() ? std::string::npos : haystack.text().find(text);
        // Finding "lo" in "hello": find gives 3, which is returned as 4.
        return integerResult(at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1);
    }
    return false;
}

bool nativeRand() {
    std::optional<int32_t> n = integerArgument(1);
    if (!n) return false;
    // Taken in 64 bits so that -2147483648 has a magnitude. RAND(-6) draws as RAND(6) does.
    const int64_t magnitude = *n < 0 ? -static_cast<int64_t>(*n) : *n;
    return integerResult(base::randomBelow(magnitude));
}

bool nativeRetira() {
    ScriptValue& target = arg(1);
    std::optional<ScriptValue> removed;
    if (target.isList()) {
        std::optional<int32_t> at = integerArgument(2);
        List& list = target.listValue();
        // An index that is not a number, or that lies outside the list, removes nothing and gives
        // undefined.
        if (at && *at >= 0 && static_cast<size_t>(*at) < list.size()) {
            // The element is moved out before erase destroys its place in the list.
            removed = std::move(list[static_cast<size_t>(*at)]);
            list.erase(list.begin() + *at);
        }
    } else if (target.isDict()) {
        const ScriptValue& key = arg(2);
        if (key.isInteger() || key.isString()) removed = target.dictValue().erase(toText(key));
    } else {
        return false;
    }
    // A missing element or key and an invalid removed value both give undefined.
    if (!removed || removed->isInvalid()) return undefinedResult();
    return result(std::move(*removed));
}

// The bars of the language, except that the one integer whose absolute value does not fit
// gives no length rather than a negative one.
bool nativeTamanho() {
    const ScriptValue& v = arg(1);
    if (v.isInteger() && v.integerValue() == INT32_MIN) return undefinedResult();
    return result(magnitude(v));
}

bool nativeTipo() { return result(ScriptValue::string(kindWord(arg(1).kind()))); }

bool nativeTrim() {
    const std::string text = toText(arg(1));
    // Every control byte, the space and DEL count as blank; bytes above 127 are kept.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; };
    // For "\t a b \r\n" the two ends close in to "a b", and an all-blank text gives an empty
    // string.
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return result(ScriptValue::string(text.substr(first, last - first)));
}

struct NativeEntry {
    const char* name;
    NativeRoutine routine;
    // Stored as the symbol entry's data2, which MAP reads to accept only one-argument natives;
    // flags go to data3.
    int32_t maxArguments;
    int32_t flags;  // 1: "#" may follow "("; 2: parentheses required
};

// FDA and FIMARQ share one routine. Those two and ABREARQ carry flag 1, and CONTEUDO and DIRETORIO
// carry flag 2.
constexpr NativeEntry kNatives[] = {
    {"ABREARQ", nativeAbreArq, 3, 1},     {"CHAVES", nativeChaves, 1, 0},
    {"CHR", nativeChr, 1, 0},             {"CONTEUDO", nativeConteudo, 2, 2},
    {"DATA", nativeData, 0, 0},           {"DIA", nativeDia, 0, 0},
    {"DIRETORIO", nativeDiretorio, 2, 2}, {"DUPLICA", nativeDuplica, 1, 0},
    {"FALSO", nativeFalso, 0, 0},         {"FDA", nativeFimArq, 1, 1},
    {"FIMARQ", nativeFimArq, 1, 1},       {"HORA", nativeHora, 0, 0},
    {"INDEFINIDO", nativeIndefinido, 0, 0}, {"INSERE", nativeInsere, 3, 0},
    {"INTEIRO", nativeInteiro, 1, 0},     {"MAIUSC", nativeMaiusc, 1, 0},
    {"MAP", nativeMap, 2, 0},             {"NAO", nativeNao, 1, 0},
    {"ORD", nativeOrd, 1, 0},             {"PALAVRA", nativePalavra, 2, 0},
    {"POS", nativePos, 2, 0},             {"RAND", nativeRand, 1, 0},
    {"RETIRA", nativeRetira, 2, 0},       {"TAMANHO", nativeTamanho, 1, 0},
    {"TEMPO", nativeTempo, 0, 0},         {"TIPO", nativeTipo, 1, 0},
    {"TRIM", nativeTrim, 1, 0},           {"VERDADEIRO", nativeVerdadeiro, 0, 0},
};

}  // namespace

void registerNatives() {
    // Registration is part of every reset, which is where TEMPO starts counting.
    g_resetMs = base::clock().nowMs();
    registerNativeEntries();
}

void registerNativeEntries() {
    // Each native is registered under slot 0 with no owner; as a built-in, it is found from every
    // script.
    for (const NativeEntry& n : kNatives) registerNative(n.name, n.routine, n.maxArguments, n.flags);
}

}  // namespace script
