#pragma once

// Portuguese cardinals as words, and the names of the recordings that speak them. Numbers,
// dates and times are spoken by joining recordings of single words, so the names here are the
// names of files in the letters folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// "zero", "mil", "mil e um", "dois milhões", "cento e vinte e tres" … for 0 up to
// 999 999 999 999 999 (code page 1252). Negative numbers give "zero".
std::string numberToWords(int64_t value);

// The recording name of each word of `words` as speakWords looks it up: "_" + the word with
// "ã" → "a" and "õ" → "o", "dezessete" → "dezeset", cut to 8 characters in all; with
// `feminine`, a last "_um" becomes "_uma" and a last "_dois" "_duas".
std::vector<std::string> wordRecordingNames(std::string_view words, bool feminine);

}  // namespace console
