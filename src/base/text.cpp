#include "base/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace base {

namespace {

// Unicode of bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when the bytes
// there are not a valid sequence (overlong forms and surrogates included).
size_t decodeUtf8(std::string_view s, size_t pos, char32_t& cp) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The 128 upper entries of the folding table, built once from its rules.
constexpr std::array<unsigned char, 128> makeFoldTable() {
    std::array<unsigned char, 128> t{};
    for (auto& e : t) e = 254;
    auto set = [&](int from, int to, char c) {
        for (int b = from; b <= to; ++b) t[b - 128] = static_cast<unsigned char>(c);
    };
    // DOS code page 850 positions, still found in old files.
    set(128, 128, 'C'); set(129, 129, 'U'); set(130, 130, 'E'); set(131, 134, 'A');
    set(135, 135, 'C'); set(136, 138, 'E'); set(139, 141, 'I'); set(142, 143, 'A');
    set(144, 144, 'E'); set(147, 149, 'O'); set(150, 151, 'U'); set(152, 152, 'Y');
    set(153, 153, 'O'); set(154, 154, 'U'); set(160, 160, 'A'); set(161, 161, 'I');
    set(162, 162, 'O'); set(163, 163, 'U'); set(164, 165, 'N');
    // Code page 1252 accented letters, capitals and small.
    for (int base : {192, 224}) {
        set(base + 0, base + 5, 'A');    // À..Å, à..å
        set(base + 7, base + 7, 'C');    // Ç, ç
        set(base + 8, base + 11, 'E');   // È..Ë, è..ë
        set(base + 12, base + 15, 'I');  // Ì..Ï, ì..ï
        set(base + 17, base + 17, 'N');  // Ñ, ñ
        set(base + 18, base + 22, 'O');  // Ò..Ö, ò..ö
        set(base + 23, base + 23, 'X');  // ×, ÷
        set(base + 25, base + 28, 'U');  // Ù..Ü, ù..ü
        set(base + 29, base + 29, 'Y');  // Ý, ý
        t[base + 6 - 128] = 145;         // Æ, æ
    }
    return t;
}

constexpr auto kFoldTable = makeFoldTable();

}  // namespace

char32_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

unsigned char unicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

std::string toUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, cp1252ToUnicode(b));
    }
    return out;
}

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        size_t len = decodeUtf8(utf8, pos, cp);
        if (len == 0) {  // not UTF-8 here: keep the byte as it is
            out += utf8[pos++];
            continue;
        }
        pos += len;
        if (cp == 0xFEFF && out.empty()) continue;  // a BOM carries no text
        unsigned char b = unicodeToCp1252(cp);
        out += (b == 0 && cp != 0) ? '?' : static_cast<char>(b);
    }
    return out;
}

bool isMultibyteUtf8(std::string_view bytes) {
    Utf8Check check;
    check.feed(bytes);
    return check.isMultibyteUtf8();
}

void Utf8Check::feed(std::string_view block) {
    if (m_failed) return;
    size_t pos = 0;
    char32_t cp;
    if (!m_carry.empty()) {
        // Finish the sequence the last block began, with at most the bytes it can still need.
        const size_t carried = m_carry.size();
        const size_t take = std::min(4 - carried, block.size());
        m_carry.append(block.substr(0, take));
        const size_t len = decodeUtf8(m_carry, 0, cp);
        if (len == 0 && take == block.size() && m_carry.size() < 4) return;  // still cut short
        if (len < carried) {
            m_failed = true;
            return;
        }
        m_multibyte |= len > 1;
        pos = len - carried;
        m_carry.clear();
    }
    while (pos < block.size()) {
        const size_t len = decodeUtf8(block, pos, cp);
        if (len == 0) {
            // Near the end a sequence may only be cut short; the next block says.
            if (block.size() - pos < 4) {
                m_carry.assign(block.substr(pos));
                return;
            }
            m_failed = true;
            return;
        }
        m_multibyte |= len > 1;
        pos += len;
    }
}

DecodedText decodeText(std::string_view bytes) {
    if (bytes.starts_with(kBom) && isMultibyteUtf8(bytes))
        return {fromUtf8(bytes.substr(kBom.size())), TextEncoding::Utf8WithBom};
    if (isMultibyteUtf8(bytes)) return {fromUtf8(bytes), TextEncoding::Utf8};
    return {std::string(bytes), TextEncoding::Cp1252};
}

std::string encodeText(std::string_view cp1252, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Cp1252: return std::string(cp1252);
        case TextEncoding::Utf8: return toUtf8(cp1252);
        case TextEncoding::Utf8WithBom: return std::string(kBom) + toUtf8(cp1252);
    }
    return std::string(cp1252);
}

Expected<std::string, std::error_code> readFileBytes(const std::string& systemPath) {
    std::ifstream in(systemPath, std::ios::binary | std::ios::ate);
    if (!in) return unexpected(std::error_code(errno ? errno : ENOENT, std::generic_category()));
    // One allocation of the right size and one read: large games are read often.
    std::string bytes;
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    // A file that grew (or has no size, like /proc files) is read on to its end.
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.bad()) return unexpected(std::make_error_code(std::errc::io_error));
    return bytes;
}

Expected<DecodedText, std::error_code> readTextFile(const std::string& systemPath) {
    return readFileBytes(systemPath).map([](const std::string& b) { return decodeText(b); });
}

unsigned char foldUpper(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') return byte - 32;
    if (byte >= 128) return kFoldTable[byte - 128];
    return byte;
}

std::string foldUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(foldUpper(static_cast<unsigned char>(c)));
    return out;
}

unsigned char upperCaseByte(unsigned char b) {
    if ((b >= 'a' && b <= 'z') || b > 223) return b - 32;
    return b;
}

std::string upperCaseText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upperCaseByte(static_cast<unsigned char>(c)));
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperCaseByte(static_cast<unsigned char>(a[i])) !=
            upperCaseByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string namesAsWords(std::string_view name) {
    std::string spoken(name);
    std::replace(spoken.begin(), spoken.end(), '_', ' ');
    return spoken;
}

std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    // A plain loop: find_first_not_of costs a search of the blank set per character, and
    // every line of a game goes through here.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace base
