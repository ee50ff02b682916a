/*
 * Turns a positive integer into Portuguese words by splitting it into five three-digit groups,
 * highest first, wording each group with groupWords and adding the scale word that fits it.
 * wordRecordingNames then splits such a phrase at blanks into the recording name of each word.
 */
#include "console/number_words.h"

#include <array>
#include <cstdio>

namespace console {

namespace {

constexpr std::array<std::string_view, 10> kHundreds = {
    "", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
    "seiscentos", "setecentos", "oitocentos", "novecentos"};
constexpr std::array<std::string_view, 10> kTeens = {
    "dez", "onze", "doze", "treze", "quatorze", "quinze",
    "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr std::array<std::string_view, 10> kUnits = {
    "", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove"};

// "milhão" and friends in code page 1252.
const std::string kSingular[] = {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil "};
const std::string kPlural[] = {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil "};

// Words for one group of three digits h, t, u. A group of exactly 100 is "cem"; any other group
// starts with its hundreds word and puts " e " before any tens or units. When t is 1, the teens
// word is chosen by u, so 1, 1, 5 gives "cento e quinze".
std::string groupWords(int h, int t, int u) {
    if (h == 1 && t == 0 && u == 0) return "cem";
    std::string out(kHundreds[h]);
    if (h != 0 && (t != 0 || u != 0)) out += " e ";
    if (t == 1) return out + std::string(kTeens[u]);
    out += kTens[t];
    if (t >= 2 && u != 0) out += " e ";
    out += kUnits[u];
    return out;
}

}  // namespace

std::string numberToWords(int64_t value) {
    if (value <= 0) return "zero";
    char digits[32];
    // Only the low 15 digits are kept, zero-padded, so digits[0..14] always holds five groups;
    // 1001 becomes "000000000001001".
    std::snprintf(digits, sizeof digits, "%015lld", static_cast<long long>(value % 1'000'000'000'000'000));
    std::string result;
    bool earlier = false;
    int lastGroup = -1;
    // lastGroup is the lowest-order group that is not zero; it is the one preceded by "e ". For
    // 1100, group 4 is "cem", and the result is "mil e cem" once the leading "um " is cut.
    for (int g = 0; g < 5; ++g)
        if (digits[3 * g] != '0' || digits[3 * g + 1] != '0' || digits[3 * g + 2] != '0') lastGroup = g;
    for (int g = 0; g < 5; ++g) {
        int h = digits[3 * g] - '0', t = digits[3 * g + 1] - '0', u = digits[3 * g + 2] - '0';
        if (h == 0 && t == 0 && u == 0) continue;
        // The last group is joined by "e " when something came before it: "mil e um".
        if (g == lastGroup && earlier) result += "e ";
        result += groupWords(h, t, u);
        // Group 4 holds the units and takes no scale word. A group of exactly 1 takes the
        // singular, so 1000000 reads "um milhão" and 2000000 reads "dois milhões".
        if (g < 4) {
            result += ' ';
            result += (h == 0 && t == 0 && u == 1) ? kSingular[g] : kPlural[g];
        }
        earlier = true;
    }
    // 1000 is "mil", not "um mil"; "um milhão" keeps its "um".
    if (result.starts_with("um mil") && !result.starts_with("um milh")) result.erase(0, 3);
    while (!result.empty() && result.back() == ' ') result.pop_back();
    return result;
}

std::vector<std::string> wordRecordingNames(std::string_view words, bool feminine) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < words.size()) {
        size_t end = words.find(' ', pos);
        if (end == std::string_view::npos) end = words.size();
        std::string word(words.substr(pos, end - pos));
        pos = end + 1;
        if (word.empty()) continue;
        for (char& c : word) {
            if (c == '\xE3') c = 'a';
            if (c == '\xF5') c = 'o';
        }
        // Without this, the eight-character cut below would turn the name into "_dezesse".
        if (word == "dezessete") word = "dezeset";
        std::string name = "_" + word;
        if (name.size() > 8) name.resize(8);
        names.push_back(name);
    }
    // Only the last word changes, so "vinte e um" with feminine gives "_vinte", "_e", "_uma".
    if (feminine && !names.empty()) {
        if (names.back() == "_um") names.back() = "_uma";
        else if (names.back() == "_dois") names.back() = "_duas";
    }
    return names;
}

}  // namespace console
