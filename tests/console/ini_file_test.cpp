#include "console/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace console {
namespace {

using base::TextEncoding;

// A settings file as people leave them: comments, blank lines, odd spacing, mixed case.
constexpr std::string_view kSample =
    "; gravado \xE0 m\xE3o\r\n"  // "à mão" in code page 1252
    "SOLTA=antes de tudo\r\n"
    "[ Ouvira ]\r\n"
    "  Falando =  N\xC3O\r\n"
    "#ECOAROPCAO=Sim\r\n"
    ";LEGADO=Sim\r\n"
    "legado=\"Sim\"\r\n"
    "PROG.HTM = \"\"firefox\"\"\r\n"
    "linha sem igual\r\n"
    "URL=http://x/?a=b\r\n"
    "VAZIO=\r\n"
    "legado=segundo\r\n"
    "\r\n"
    "[V\xCD" "DEO]\r\n"  // VÍDEO
    "CorFundo=1\r\n"
    "[ouvira]\r\n"
    "SOMENTE=na segunda\r\n";

TEST(IniDocument, GetFindsTheFirstKeyOfTheFirstSectionIgnoringCase) {
    const auto doc = IniDocument::parse(kSample);
    struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"OUVIRA", "FALANDO", "N\xC3O"},          // blanks around name, key and value
        {" ouvira ", "falando ", "N\xC3O"},        // the caller's blanks do not count either
        {"OUVIRA", "LEGADO", "Sim"},               // quotes dropped, first of two keys
        {"OUVIRA", "PROG.HTM", "\"firefox\""},     // one pair of quotes only
        {"OUVIRA", "URL", "http://x/?a=b"},        // the value runs past later '='
        {"OUVIRA", "VAZIO", ""},                   // present but empty
        {"OUVIRA", "ECOAROPCAO", std::nullopt},    // '#' comment
        {"OUVIRA", "linha sem igual", std::nullopt},
        {"OUVIRA", "SOMENTE", std::nullopt},       // only in a later section of that name
        {"OUVIRA", "SOLTA", std::nullopt},         // before any section
        {"v\xED" "deo", "corfundo", "1"},          // vídeo: accented letters fold too
        {"TRADUTOR", "FALANDO", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.get(c.section, c.key), c.value) << c.key;
}

TEST(IniDocument, WritesBackEveryByteItRead) {
    const std::string cases[] = {
        "",
        std::string(kSample),
        "[A]\nK=1",                               // no line end on the last line
        "[A]\rK=1\r\r\n\n",                       // lone CRs and mixed ends
        "\xEF\xBB\xBF[A]\nK=1\n",                 // BOM with nothing but ASCII after it
        "\xEF\xBB\xBF[A]\nK=a\xC3\xA7\xC3\xA3o\n",  // BOM and UTF-8
        "[A]\nK=a\xC3\xA7\xC3\xA3o \xE2\x86\x92\n",  // UTF-8 with an arrow code page 1252 lacks
        "[A]\nK=a\xE7\xE3o\n",                    // code page 1252
        std::string("[A]\nK=\0\x01\xFF\n", 10),   // binary junk
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(IniDocument::parse(bytes).serialize(), bytes) << bytes;
}

TEST(IniDocument, SetChangesOnlyWhatItMust) {
    struct {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"replaces the value and keeps the key's spelling and spacing",
         "; c\r\n[Ouvira]\r\n  Falando =  N\xC3O\r\nX=1\r\n", "OUVIRA", "FALANDO", "Sim",
         "; c\r\n[Ouvira]\r\n  Falando =  Sim\r\nX=1\r\n"},
        {"changes only the first of two keys",
         "[A]\nK=1\nK=2\n", "a", "k", "9", "[A]\nK=9\nK=2\n"},
        {"adds a key after the section's last content, before the gap and the comment that "
         "lead to the next section",
         "[A]\r\nX=1\r\n\r\n; sobre B\r\n[B]\r\nY=2\r\n", "A", "NOVA", "v",
         "[A]\r\nX=1\r\nNOVA=v\r\n\r\n; sobre B\r\n[B]\r\nY=2\r\n"},
        {"adds a key to a section that has only its header, at the end of the file",
         "[A]\nX=1\n[B]", "B", "K", "v", "[A]\nX=1\n[B]\nK=v\n"},
        {"adds a section at the end, ending the unfinished last line first",
         "[A]\nX=1", "OUVIRA", "FALANDO", "Sim", "[A]\nX=1\n[OUVIRA]\nFALANDO=Sim\n"},
        {"uses the file's most common line end for new lines",
         "[A]\r\nX=1\r\nY=2\n", "C", "K", "v", "[A]\r\nX=1\r\nY=2\n[C]\r\nK=v\r\n"},
        {"starts an empty file with LF", "", "OUVIRA", "FALANDO", "Sim",
         "[OUVIRA]\nFALANDO=Sim\n"},
        {"keeps a value's line ends from splitting the line",
         "[A]\nK=1\n", "A", "K", "um\r\ndois\nX=3", "[A]\nK=um  dois X=3\n"},
        {"keeps a blank LF line when the new line ends in a lone CR",
         "[A]\rX=1\r\n\n[B]\rY=2\r", "A", "K", "v", "[A]\rX=1\r\nK=v\r\n\n[B]\rY=2\r"},
    };
    for (const auto& c : cases) {
        auto doc = IniDocument::parse(c.before);
        doc.set(c.section, c.key, c.value);
        EXPECT_EQ(doc.serialize(), c.after) << c.name;
    }
}

TEST(IniDocument, KeepsTheEncodingItRead) {
    struct {
        const char* name;
        std::string before;
        std::string value;  // code page 1252
        TextEncoding encoding;
        std::string after;
    } cases[] = {
        {"UTF-8 stays UTF-8", "[A]\nX=a\xC3\xA7\xC3\xA3o\nK=1\n", "cora\xE7\xE3o",
         TextEncoding::Utf8, "[A]\nX=a\xC3\xA7\xC3\xA3o\nK=cora\xC3\xA7\xC3\xA3o\n"},
        {"a BOM stays, even on an ASCII file", "\xEF\xBB\xBF[A]\nK=1\n", "p\xE9",
         TextEncoding::Utf8WithBom, "\xEF\xBB\xBF[A]\nK=p\xC3\xA9\n"},
        {"code page 1252 stays code page 1252", "[A]\nX=a\xE7\xE3o\nK=1\n", "p\xE9",
         TextEncoding::Cp1252, "[A]\nX=a\xE7\xE3o\nK=p\xE9\n"},
        {"a character code page 1252 lacks survives on an untouched line",
         "[A]\nX=\xE2\x86\x92\nK=1\n", "\xE9", TextEncoding::Utf8,
         "[A]\nX=\xE2\x86\x92\nK=\xC3\xA9\n"},
        // "Ã§" in code page 1252 is also the UTF-8 of "ç": written as it stands, the file
        // would read back as UTF-8 with another value.
        {"a value that would pass for UTF-8 turns the file into real UTF-8",
         "[A]\nK=1\n", "\xC3\xA7", TextEncoding::Utf8, "[A]\nK=\xC3\x83\xC2\xA7\n"},
    };
    for (const auto& c : cases) {
        auto doc = IniDocument::parse(c.before);
        doc.set("A", "K", c.value);
        EXPECT_EQ(doc.encoding(), c.encoding) << c.name;
        EXPECT_EQ(doc.serialize(), c.after) << c.name;
        EXPECT_EQ(IniDocument::parse(doc.serialize()).get("A", "K"), c.value) << c.name;
    }
}

}  // namespace
}  // namespace console
