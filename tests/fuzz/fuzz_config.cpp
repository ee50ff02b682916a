// Feeds arbitrary bytes to the settings-file reader and writer. The first byte chooses the
// section, the key and how many of the last bytes make the value; the rest is the file.
// Whatever the file holds, reading and writing it back must give the same bytes, a value
// written must read back, and every other line must stay as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "console/ini_file.h"

namespace {

using console::IniDocument;

struct Line {
    std::string bytes;
    std::string ending;
};

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_config: %s\n", what);
    std::abort();
}

// The lines of a file, split here independently of the code under test; with `decode`, as
// the text they hold rather than as bytes.
std::vector<Line> linesOf(std::string_view bytes, base::TextEncoding encoding, bool decode) {
    if (encoding == base::TextEncoding::Utf8WithBom) bytes.remove_prefix(3);
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        size_t length = end == bytes.size() ? 0 : bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        Line line{std::string(bytes.substr(pos, end - pos)),
                  std::string(bytes.substr(end, length))};
        if (decode && encoding != base::TextEncoding::Cp1252)
            line.bytes = base::fromUtf8(line.bytes);
        lines.push_back(std::move(line));
        pos = end + length;
    }
    return lines;
}

// True when `after` is `before` with the key's line changed (when it had one), or with one or
// two lines put in at one place (the key, and perhaps its section); a last line without a
// line end may have gained one.
bool keepsOtherLines(const std::vector<Line>& before, const std::vector<Line>& after,
                     bool hadKey) {
    if (hadKey ? after.size() != before.size()
               : after.size() != before.size() + 1 && after.size() != before.size() + 2)
        return false;
    auto same = [&](size_t i, size_t j) {
        const Line& b = before[i];
        const Line& a = after[j];
        return b.bytes == a.bytes &&
               (b.ending == a.ending || (i + 1 == before.size() && b.ending.empty()));
    };
    if (after.size() == before.size()) {
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i) changed += !same(i, i);
        return changed <= 1;
    }
    size_t prefix = 0;
    while (prefix < before.size() && same(prefix, prefix)) ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() &&
           same(before.size() - 1 - suffix, after.size() - 1 - suffix))
        ++suffix;
    return prefix + suffix >= before.size();
}

// What a written value must read back as: line ends and NULs made blanks, blanks around it
// trimmed and one pair of quotes dropped.
std::string readBack(std::string_view value) {
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    std::string_view t = base::trimBlanks(clean);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return std::string(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kSections[] = {"OUVIRA", " video ", "Tradutor", ("v\xED" "deo")};
    static const char* const kKeys[] = {"FALANDO", "pgmouvira", "K", "CorFundo"};
    const uint8_t choice = data[0];
    const char* section = kSections[choice & 3];
    const char* key = kKeys[(choice >> 2) & 3];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t valueLength = std::min<size_t>(rest.size(), (choice >> 4) * 2);
    std::string_view value = rest.substr(rest.size() - valueLength);
    std::string_view file = rest.substr(0, rest.size() - valueLength);

    IniDocument doc = IniDocument::parse(file);
    require(doc.serialize() == file, "an untouched document did not write back as read");
    const base::TextEncoding readAs = doc.encoding();
    const bool hadKey = doc.get(section, key).has_value();
    (void)doc.get("", "");
    (void)doc.get("OUVIRA", "PGMOUVIRA");

    doc.set(section, key, value);
    const std::string written = doc.serialize();
    const std::string expected = readBack(value);
    require(doc.get(section, key) == expected, "the value set does not read back");

    IniDocument again = IniDocument::parse(written);
    require(again.get(section, key) == expected, "the value written does not read back");
    require(again.serialize() == written, "a written document did not write back as read");

    // Lines compare as bytes when the encoding stayed, otherwise as the text they hold.
    const bool sameEncoding = again.encoding() == readAs;
    auto before = linesOf(file, readAs, !sameEncoding);
    auto after = linesOf(written, again.encoding(), !sameEncoding);
    require(keepsOtherLines(before, after, hadKey), "a line the write did not concern was changed");
    return 0;
}
