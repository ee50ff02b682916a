#include "console/ini_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace console {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSpaceAndTab = " \t";

// The name inside "[name]" (blanks around it and around the brackets tolerated); text after
// the closing bracket is ignored, as the classic reader does.
std::optional<std::string_view> sectionName(std::string_view text) {
    std::string_view t = base::trimBlanks(text);
    if (!t.starts_with('[')) return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return base::trimBlanks(t.substr(1, close - 1));
}

bool isComment(std::string_view text) {
    std::string_view t = base::trimBlanks(text);
    return t.starts_with(';') || t.starts_with('#');
}

// The key of a "key=value" line; nullopt for headers, comments and anything else.
std::optional<std::string_view> keyName(std::string_view text) {
    if (isComment(text) || sectionName(text)) return std::nullopt;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return base::trimBlanks(text.substr(0, eq));
}

// Where the value starts: after the first '=' and the blanks that follow it.
size_t valueStart(std::string_view text) {
    size_t eq = text.find('=');
    size_t start = text.find_first_not_of(kSpaceAndTab, eq + 1);
    return start == std::string_view::npos ? text.size() : start;
}

// A value (or name) written with a line end inside would split into two lines, and a NUL
// would make the whole file look binary to the next reader: such bytes become blanks.
std::string lineSafe(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return out;
}

bool isUtf8(base::TextEncoding encoding) { return encoding != base::TextEncoding::Cp1252; }

}  // namespace

IniDocument IniDocument::parse(std::string_view bytes) {
    IniDocument doc;
    // A BOM settles the encoding by itself, even when nothing after it needs more than ASCII;
    // stray bytes that are not UTF-8 are then read one by one as code page 1252.
    if (bytes.starts_with(kBom)) {
        doc.m_encoding = base::TextEncoding::Utf8WithBom;
        bytes.remove_prefix(kBom.size());
    } else if (base::isMultibyteUtf8(bytes)) {
        doc.m_encoding = base::TextEncoding::Utf8;
    }
    const bool utf8 = isUtf8(doc.m_encoding);

    // Line ends in the order first seen, with their counts, to pick the file's convention.
    std::vector<std::pair<std::string, size_t>> endings;
    size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            line.bytes = bytes.substr(pos);
            pos = bytes.size();
        } else {
            size_t length = bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            line.bytes = bytes.substr(pos, end - pos);
            line.ending = bytes.substr(end, length);
            pos = end + length;
            auto seen = std::find_if(endings.begin(), endings.end(),
                                     [&](const auto& e) { return e.first == line.ending; });
            if (seen == endings.end())
                endings.emplace_back(line.ending, 1);
            else
                ++seen->second;
        }
        line.text = utf8 ? base::fromUtf8(line.bytes) : line.bytes;
        doc.m_lines.push_back(std::move(line));
    }
    // max_element keeps the first of equals, so a tie goes to the ending seen first.
    auto dominant = std::max_element(
        endings.begin(), endings.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    if (dominant != endings.end()) doc.m_newline = dominant->first;
    return doc;
}

std::optional<IniDocument::SectionRange> IniDocument::findSection(std::string_view section) const {
    section = base::trimBlanks(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto name = sectionName(m_lines[i].text);
        if (!name || !base::equalsIgnoringCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < m_lines.size() && !sectionName(m_lines[end].text)) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const SectionRange& range, std::string_view key) const {
    key = base::trimBlanks(key);
    for (size_t i = range.header + 1; i < range.end; ++i) {
        auto name = keyName(m_lines[i].text);
        if (name && base::equalsIgnoringCase(*name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    auto range = findSection(section);
    if (!range) return std::nullopt;
    auto index = findKey(*range, key);
    if (!index) return std::nullopt;
    std::string_view text = m_lines[*index].text;
    std::string_view value = base::trimBlanks(text.substr(text.find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

void IniDocument::insertLine(size_t index, std::string text) {
    // A last line without its line end gets one, or the new line would join it.
    if (index > 0 && m_lines[index - 1].ending.empty()) m_lines[index - 1].ending = m_newline;
    Line line;
    line.bytes = isUtf8(m_encoding) ? base::toUtf8(text) : text;
    line.text = std::move(text);
    line.ending = m_newline;
    // A lone CR in front of a blank LF line would read back as one CR LF, losing that line.
    if (line.ending == "\r" && index < m_lines.size() && m_lines[index].bytes.empty() &&
        m_lines[index].ending.starts_with('\n'))
        line.ending = "\r\n";
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string cleanSection = lineSafe(base::trimBlanks(section));
    const std::string cleanKey = lineSafe(base::trimBlanks(key));
    const std::string cleanValue = lineSafe(value);

    if (auto range = findSection(cleanSection)) {
        if (auto index = findKey(*range, cleanKey)) {
            // Only the value changes: the key keeps its spelling, and the bytes up to the value
            // are kept as the file holds them (the '=' and the blanks are ASCII in either
            // encoding, so the same cut works on the bytes).
            Line& line = m_lines[*index];
            line.text = line.text.substr(0, valueStart(line.text)) + cleanValue;
            line.bytes = line.bytes.substr(0, valueStart(line.bytes)) +
                         (isUtf8(m_encoding) ? base::toUtf8(cleanValue) : cleanValue);
        } else {
            // After the section's last line of content, so that blank lines and comments that
            // lead into the next section stay where they are.
            size_t last = range->header;
            for (size_t i = range->header + 1; i < range->end; ++i)
                if (!base::trimBlanks(m_lines[i].text).empty() && !isComment(m_lines[i].text))
                    last = i;
            insertLine(last + 1, cleanKey + "=" + cleanValue);
        }
    } else {
        insertLine(m_lines.size(), "[" + cleanSection + "]");
        insertLine(m_lines.size(), cleanKey + "=" + cleanValue);
    }
    reencodeIfNeeded();
}

// A code page 1252 file is told from UTF-8 only by its bytes. When a write leaves bytes that
// now read as UTF-8 (an "Ã§" typed into a plain ASCII file, say), the next reader would see
// other characters; the file is then written as UTF-8 so that it reads back as we hold it.
void IniDocument::reencodeIfNeeded() {
    if (m_encoding != base::TextEncoding::Cp1252) return;
    if (!base::isMultibyteUtf8(serialize())) return;
    m_encoding = base::TextEncoding::Utf8;
    for (Line& line : m_lines) line.bytes = base::toUtf8(line.text);
}

std::string IniDocument::serialize() const {
    std::string out;
    if (m_encoding == base::TextEncoding::Utf8WithBom) out = kBom;
    for (const Line& line : m_lines) {
        out += line.bytes;
        out += line.ending;
    }
    return out;
}

}  // namespace console
