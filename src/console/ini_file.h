#pragma once

// Our reader and writer of sectioned ".ini" text. A document keeps every line of the file
// as it was (comments, blank lines, odd spacing, line ends), so that a write changes only the
// line of the key it writes. Sections and keys match without regard to case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace console {

class IniDocument {
public:
    // Parses file bytes. Never fails: lines that are neither "[section]" nor "key=value" are
    // kept as they stand and ignored by lookups.
    static IniDocument parse(std::string_view bytes);

    // The value of the first matching key in the first matching section, blanks around it
    // removed and one pair of surrounding double quotes dropped; nullopt when absent.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // Replaces the value of the key (keeping its spelling and spacing up to the value), or
    // adds "key=value" at the end of the section, or a new section at the end of the file.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The bytes to write back: every untouched line exactly as read, in the file's encoding.
    std::string serialize() const;

    base::TextEncoding encoding() const { return m_encoding; }

private:
    struct Line {
        std::string text;    // code page 1252, without its line end
        std::string bytes;   // as the file holds it, so that untouched lines go back as read
        std::string ending;  // "\r\n", "\n", "\r" or "" on a last line without one
    };
    // Where the first matching section starts and ends (header index, one past its last line).
    struct SectionRange {
        size_t header;
        size_t end;
    };
    std::optional<SectionRange> findSection(std::string_view section) const;
    std::optional<size_t> findKey(const SectionRange& range, std::string_view key) const;
    void insertLine(size_t index, std::string text);
    void reencodeIfNeeded();

    std::vector<Line> m_lines;
    base::TextEncoding m_encoding = base::TextEncoding::Cp1252;
    std::string m_newline = "\n";  // for lines we add: the file's own convention
};

}  // namespace console
