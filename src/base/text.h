#pragma once

// Text inside the program is a byte string in code page 1252, exactly as game, program and
// scenario files hold it. UTF-8 exists only at the edges (file names, speech engines, the
// terminal, fonts). This module owns every conversion between the two.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace base {

// UTF-8 → code page 1252. Characters that code page 1252 cannot hold become '?'; malformed
// sequences are taken byte by byte as code page 1252 (so nothing is silently dropped).
std::string fromUtf8(std::string_view utf8);
// Code page 1252 → UTF-8. The five bytes the code page leaves undefined map to the C1
// control characters of the same value, as Windows converts them.
std::string toUtf8(std::string_view cp1252);
// The Unicode code point of one code page 1252 byte.
char32_t cp1252ToUnicode(unsigned char byte);
// The code page 1252 byte of a code point, or 0 when the code page has none.
unsigned char unicodeToCp1252(char32_t codePoint);
// Literals in our UTF-8 source files that carry accents go through this.
inline std::string cp1252(std::string_view utf8Literal) { return fromUtf8(utf8Literal); }

// True when the bytes are well-formed UTF-8 and hold at least one multi-byte sequence: only
// then is a text file taken to be UTF-8 rather than code page 1252.
bool isMultibyteUtf8(std::string_view bytes);

// The same test on bytes that come block by block (a file read in pieces): a sequence may be
// split between two blocks.
class Utf8Check {
public:
    void feed(std::string_view block);
    // Already known not to be UTF-8: later blocks cannot change that.
    bool failed() const { return m_failed; }
    // The verdict on everything fed so far, taken as the whole text.
    bool isMultibyteUtf8() const { return !m_failed && m_carry.empty() && m_multibyte; }

private:
    std::string m_carry;  // the start of a sequence that the last block cut (at most 3 bytes)
    bool m_multibyte = false;
    bool m_failed = false;
};

enum class TextEncoding { Cp1252, Utf8, Utf8WithBom };

struct DecodedText {
    std::string text;  // code page 1252
    TextEncoding encoding = TextEncoding::Cp1252;
};

// Decodes the bytes of a text file: UTF-8 with multi-byte sequences (with or without a BOM)
// is converted, everything else is already code page 1252.
DecodedText decodeText(std::string_view bytes);
// The inverse: what to write so that the file keeps the encoding it was read in.
std::string encodeText(std::string_view cp1252, TextEncoding encoding);

// Whole-file reads; the path is a system path (UTF-8, '/' separators).
Expected<std::string, std::error_code> readFileBytes(const std::string& systemPath);
Expected<DecodedText, std::error_code> readTextFile(const std::string& systemPath);

// The key normaliser: a-z to capitals, accented letters of code page 1252 and of the DOS code
// page 850 positions to their plain capitals, every other byte of 128..255 to 254.
unsigned char foldUpper(unsigned char byte);
std::string foldUpper(std::string_view text);

// a-z to A-Z and every byte above 223 minus 32 (accented lower case to upper case).
std::string upperCaseText(std::string_view text);
unsigned char upperCaseByte(unsigned char byte);

// Case-insensitive equality after upperCaseText, as section and key names compare.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Removes blanks (space and tab, and the line-end bytes) at both ends.
std::string_view trimBlanks(std::string_view text);
// `text` without the spaces at its end (fields and screen rows are padded with spaces only).
std::string trimRight(std::string text);

// A folder or file name as it is read aloud: "_" stands between words ("casa_da_vovo"), so it
// is spoken as a blank instead of by its own name.
std::string namesAsWords(std::string_view name);

}  // namespace base
