/*
 * Tests for the console file chooser: building a FileList from patterns and attribute masks,
 * sorting it, driving its key loop, and the chooseFile, pick and readFileName entry points. The
 * fixture makes a temporary folder, writes the search recordings beside it and changes into it, so
 * the relative patterns given to build find the test's files. Each case scripts its keys with
 * start() first. It then builds, sorts and sets a window before run or pick, and reads back the
 * index, marks, screen cells and the heard events.
 */
#include "console/file_chooser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/magnifier.h"
#include "console_fixture.h"

namespace fs = std::filesystem;

namespace {

// Names of a list, "|"-separated.
std::string listed(const console::FileList& list) {
    std::string out;
    // A list with no entries yields "", which is how the cases write "nothing found".
    for (const console::FileEntry& e : list.entries()) out += (out.empty() ? "" : "|") + e.name;
    return out;
}

std::string marks(const console::FileList& list) {
    std::string out;
    // One digit per entry, so a list with the first three marked reads "11100".
    for (const console::FileEntry& e : list.entries()) out += static_cast<char>('0' + e.mark);
    return out;
}

// A temporary folder of files (UTF-8 names, each `size` bytes); the tests run inside it.
class FileChooserTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        // The starting folder is kept so that TearDown can return to it, because SetUp leaves the
        // process inside the temporary folder.
        m_before = fs::current_path();
        m_files = m_dir + "/arquivos";
        // The search tests pick these recordings out of the events, so they must exist under
        // letras before any list runs.
        for (const char* sound : {"_BUSCAR", "_ACHEI", "_NAOACH", "_DEL"})
            widget_test::writeRecording(m_dir + "/letras/" + sound + ".wav");
        fs::create_directories(m_files);
        fs::current_path(m_files);
    }
    void TearDown() override {
        // The list is emptied before the working folder changes back, so the next test starts with
        // no entries.
        m_list.clear();
        fs::current_path(m_before);
        ScriptedConsoleTest::TearDown();
    }
    void file(const std::string& utf8Name, size_t size = 1) {
        // Written in binary as `size` 'x' bytes, so the size sort sees exactly the sizes given.
        std::ofstream(m_files + "/" + utf8Name, std::ios::binary) << std::string(size, 'x');
    }
    void folder(const std::string& utf8Name) { fs::create_directories(m_files + "/" + utf8Name); }
    void files(std::initializer_list<const char*> names) {
        for (const char* n : names) file(n);
    }

    fs::path m_before;
    std::string m_files;
    console::FileList m_list;
};

TEST_F(FileChooserTest, PatternsAndMasksChooseTheEntries) {
    files({"abelha.txt", "água.txt", "árvore.jog", "Ávila.txt", "casa.txt", "notas", "x.jogo", ".oculto.txt",
           "Óculos.txt", "ônibus.txt", "ovo.txt", "10.txt", "2.txt"});
    folder("pasta");
    folder("arquivo antigo");
    struct {
        const char* patterns;
        int mask;
        const char* names;  // UTF-8, in name order
    } cases[] = {
        // A single vowel stands for its accented forms too, in either case.
        {"a", 32, "abelha.txt|água.txt|árvore.jog|Ávila.txt"},
        {"A", 32, "abelha.txt|água.txt|árvore.jog|Ávila.txt"},
        {"o", 32, "Óculos.txt|ônibus.txt|ovo.txt"},
        // A longer pattern is a plain prefix: the accents count.
        {"ab", 32, "abelha.txt"},
        {"ág", 32, "água.txt"},
        {"AG", 32, ""},
        // With a dot the pattern is taken as it stands, plus anything after it.
        {"*.jog", 32, "árvore.jog|x.jogo"},
        {"n", 32, "notas"},  // "*.*" also finds a name without a dot
        {"c|ab|a", 32, "abelha.txt|água.txt|árvore.jog|Ávila.txt|casa.txt"},
        {"2|1", 32, "2.txt|10.txt"},
        // Folders only with the folder bit; hidden names only when asked for.
        {"*", 16, "arquivo antigo|pasta"},
        {"a", 16, "arquivo antigo"},
        {".", 34, ".oculto.txt"},
        {"z", 32, ""},
    };
    // The patterns are converted to code page 1252 because list names are held that way. listed()
    // is therefore converted back to UTF-8 before it is compared.
    for (const auto& c : cases) {
        m_list.build(base::cp1252(c.patterns), c.mask);
        // Kind 0 is name order, which puts "2.txt" before "10.txt" and the accented names among
        // the plain ones.
        m_list.sort(0);
        EXPECT_EQ(base::toUtf8(listed(m_list)), c.names) << c.patterns << " " << c.mask;
    }
}

TEST_F(FileChooserTest, NameThatCodePage1252CannotShowIsStillListed) {
    file("日本.txt");
    // The UTF-8 name has characters code page 1252 lacks. It is still counted, and the build
    // reports one entry.
    ASSERT_EQ(m_list.build("*.txt", 32), 1);
    const console::FileEntry& e = m_list.entries()[0];
    // The shown name replaces each unshowable character with '?'. systemName keeps the real name
    // so the file can still be opened.
    EXPECT_EQ(e.name, "??.txt");
    EXPECT_EQ(e.systemName, "日本.txt");
    EXPECT_EQ(e.attributes, console::kAttrArchive);
}

TEST(FileNameOrder, LeadingDigitsCompareAsNumbersAndLettersFold) {
    struct {
        const char* a;
        const char* b;
    } before[] = {
        {"2.txt", "10.txt"},   {"10.txt", "Abc.txt"}, {"abc", "ABD"},
        {"\xC9" "den", "Eva"},  // Éden: the accent folds away
        {"a10", "a9"},         // only a leading run of digits is a number
        {"007", "8"},
    };
    for (const auto& c : before) {
        // Both directions are checked, so each pair must be strictly ordered and never equal. For
        // example, "007" is 7 and falls before 8.
        EXPECT_TRUE(console::fileNameBefore(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_FALSE(console::fileNameBefore(c.b, c.a)) << c.a << " " << c.b;
    }
}

TEST_F(FileChooserTest, SortsByNameExtensionSizeAndTime) {
    file("10.txt", 5);
    file("2.txt", 1);
    file("Abc.txt", 3);
    file("b.ZIP", 2);
    file("leia", 4);
    const auto now = fs::file_time_type::clock::now();
    // Entry i is made 10 - i hours old, so b.ZIP is 10 hours old and 2.txt is 6, which fixes the
    // kind 3 order.
    const char* byAge[] = {"b.ZIP", "Abc.txt", "leia", "10.txt", "2.txt"};  // oldest first
    for (int i = 0; i < 5; ++i)
        fs::last_write_time(m_files + "/" + byAge[i], now - std::chrono::hours(10 - i));
    // The sizes 5, 1, 3, 2 and 4 are all different, so kind 2 reads 2.txt(1), b.ZIP(2),
    // Abc.txt(3), leia(4), 10.txt(5).
    m_list.build("*", 32);
    struct {
        int kind;
        const char* names;
    } cases[] = {
        {0, "2.txt|10.txt|Abc.txt|b.ZIP|leia"},
        {1, "leia|2.txt|10.txt|Abc.txt|b.ZIP"},
        {2, "2.txt|b.ZIP|Abc.txt|leia|10.txt"},
        {3, "b.ZIP|Abc.txt|leia|10.txt|2.txt"},
    };
    for (const auto& c : cases) {
        // Kind 1 sorts by extension. "leia" has none and comes first, then txt in name order, then
        // ZIP, with case folded.
        m_list.sort(c.kind);
        EXPECT_EQ(listed(m_list), c.names) << c.kind;
    }
}

// Five files a..e in rows 3..5 (three visible) unless a case says otherwise.
class FileListKeysTest : public FileChooserTest {
protected:
    void fill() {
        files({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
        m_list.build("*", 32);
        m_list.sort(0);
        // The window spans rows 3 to 5, so five entries need scrolling and PgUp/PgDn move by
        // three.
        m_list.setWindow(5, 3, 20, 5);
    }
};

TEST_F(FileListKeysTest, KeysMoveMarkAndEndTheInteraction) {
    struct Case {
        int start;
        const char* keys;
        int index;
        int character, extended;
        const char* marks;
        int beeps, clicks;
    } cases[] = {
        {0, "{Shift+Down}{Shift+Down}{Enter}", 2, 13, 0, "11100", 3, 0},  // the mark's beep, then two marked entries
        {0, "{Down}{Down}{Enter}", 2, 13, 0, "00000", 0, 0},
        {0, "{Up}{Enter}", -1, 13, 0, "00000", 2, 0},                      // before the first: nothing chosen
        {3, "{Down}{Down}{Enter}", -1, 13, 0, "00000", 2, 0},             // after the last
        {0, "{PgDn}{Enter}", -1, 13, 0, "00000", 2, 0},
        {4, "{PgUp}{Down}{Enter}", 0, 13, 0, "00000", 1, 0},               // parked before the first, then back
        {1, "{Shift+End}{Enter}", 4, 13, 0, "01111", 2, 0},
        {2, "*{Shift+Home}{Enter}", 0, 13, 0, "00011", 2, 0},
        {2, "{Ctrl+Shift+Home}{Enter}", 0, 13, 0, "11100", 2, 0},
        {2, "*{Ctrl+Shift+End}{Enter}", 4, 13, 0, "11000", 2, 0},
        {2, "{Ctrl+PgUp}{Ctrl+PgDn}{Enter}", 4, 13, 0, "00000", 0, 0},
        {2, "{Home}{End}{Ctrl+Home}{Enter}", 0, 13, 0, "00000", 0, 0},
        {1, "+{Shift+Up}{Enter}", 0, 13, 0, "00000", 1, 1},               // unmarking clicks
        {1, "{Shift+Up}{Enter}", 0, 13, 0, "00000", 0, 0},
        {0, "  +{Down}-{Enter}", 1, 13, 0, "10000", 2, 0},
        {0, "*/{Enter}", 0, 13, 0, "00000", 1, 0},
        {7, "x", 4, 'x', 0, "00000", 0, 0},                                // the start is brought into the list
        {2, "{Esc}", -1, 27, 0, "00000", 0, 0},
        {2, "{F2}", 2, 0, 60, "00000", 0, 0},
        {2, "{Left}{Right}{Tab}", 2, 9, 0, "00000", 0, 0},                 // they only spell the name
        {2, "{Ctrl+Alt+F9}{Enter}", 2, 13, 0, "00000", 0, 0},
    };
    for (const auto& c : cases) {
        // The keys are scripted before fill so the run finds them queued. The list is rebuilt for
        // each case.
        start(c.keys);
        fill();
        int index = c.start;
        // 0xFF is a sentinel that shows whether run wrote both outputs. A key that ends the loop
        // sets character, or extended for keys such as F2 (60).
        uint8_t character = 0xFF, extended = 0xFF;
        // index is in and out: it starts at c.start, is brought into range (7 becomes 4), and ends
        // at the chosen entry or -1 when parked outside the list.
        m_list.run(index, character, extended);
        EXPECT_EQ(index, c.index) << c.keys;
        EXPECT_EQ(character, c.character) << c.keys;
        EXPECT_EQ(extended, c.extended) << c.keys;
        EXPECT_EQ(marks(m_list), c.marks) << c.keys;
        const std::string heard = events();
        EXPECT_EQ(count(heard, "BEEP"), c.beeps) << c.keys << "\n" << heard;
        EXPECT_EQ(count(heard, "CLICK"), c.clicks) << c.keys << "\n" << heard;
        // The fixture's TearDown runs only once for the whole table, so each case clears its own
        // list.
        m_list.clear();
    }
}

TEST_F(FileListKeysTest, EntriesAreSpokenOrSpelled) {
    start("{Down}+{Right}{Enter}");
    fill();
    int index = 0;
    uint8_t character = 0, extended = 0;
    m_list.run(index, character, extended);
    std::string said, line;
    std::istringstream heard(events());
    while (std::getline(heard, line))
        if (line.starts_with("SAY") || line == "BEEP") said += line + "\n";
    // The first entry is announced at once; a marked entry beeps before its name; Right spells
    // it instead (letter recordings only).
    EXPECT_EQ(said, "SAY a.txt\nSAY b.txt\nBEEP\nSAY b.txt\n") << heard.str();
    // Right plays one letter recording per byte of "b.txt": 98 'b', 46 '.', 116 't', 120 'x', 116
    // 't'.
    EXPECT_NE(heard.str().find("SOUND _98\nSOUND _46\nSOUND _116\nSOUND _120\nSOUND _116\n"), std::string::npos);
}

TEST_F(FileListKeysTest, WindowShowsNamesInTheirColoursAndScrolls) {
    start("{Down}{Down}+{Down}{Down}{Up}{Enter}");
    files({"a.txt", "b.txt", "c.txt", "d.txt"});
    m_list.build("*", 32);
    m_list.sort(0);
    // No mask lists folders and files together; a screen may add a folder itself.
    console::FileEntry dir;
    dir.name = dir.longName = dir.shortName = dir.systemName = "zeta";
    dir.attributes = console::kAttrDirectory;
    // The folder is appended after sorting, so it stays last and takes the folder colour.
    m_list.entries().push_back(dir);

    // Rows 3 to 6 give four rows for five entries.
    m_list.setWindow(5, 3, 20, 6);  // four rows for five entries
    int index = 0;
    uint8_t character = 0, extended = 0;
    // The path is: Down to b, Down to c, + marks c, Down to d, Down to zeta, Up back to d, Enter.
    // That gives index 3 and scrolls a.txt off the top.
    m_list.run(index, character, extended);
    ASSERT_EQ(index, 3);
    const console::Screen& s = console::screen();
    const char* rows[] = {" b.txt          ", " c.txt          ", " d.txt          ", " zeta           "};
    // The high nibble 6 is the shared background. The low nibble tells plain, marked, current and
    // folder apart.
    const int attributes[] = {0x6F, 0x62, 0x6E, 0x63};  // plain, marked, chosen, folder: on brown
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cells(s, 5, 3 + r, 16), rows[r]) << r;
        // attrAt counts from zero, so (4, 2 + r) is column 5 of screen row 3 + r, where each name
        // starts.
        EXPECT_EQ(s.attrAt(4, 2 + r), attributes[r]) << r;
    }
    // After the run, the low four bits of the current text attribute read 15.
    EXPECT_EQ(console::textAttribute() & 15, 15);
}

TEST_F(FileListKeysTest, OneRowWindowHasNoLeadingBlankAndRowsBelowTheListStay) {
    start("{Down}{Enter}");
    files({"um.txt", "dois.txt"});
    m_list.build("*", 32);
    m_list.sort(0);
    // Top and bottom row are both 10: a one-row window. The current name is drawn from the
    // window's first cell with no leading blank.
    m_list.setWindow(3, 10, 12, 10);
    int index = 0;
    uint8_t character = 0, extended = 0;
    m_list.run(index, character, extended);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cells(console::screen(), 3, 10, 10), "um.txt    ");

    start("{Enter}");
    console::moveCursor(3, 13);
    // The text "fica" sits on the window's last row. The two entries fill only rows 10 and 11, so
    // it must survive.
    console::write("fica");
    m_list.setWindow(3, 10, 12, 13);
    index = 0;
    m_list.run(index, character, extended);
    // In a multi-row window each name is drawn after one blank, and "dois" sorts before "um".
    EXPECT_EQ(cells(console::screen(), 3, 10, 10), " dois.txt ");
    EXPECT_EQ(cells(console::screen(), 3, 11, 10), " um.txt   ");
    EXPECT_EQ(cells(console::screen(), 3, 13, 4), "fica");
}

TEST_F(FileListKeysTest, MagnifiedLineShowsTheCurrentName) {
    start("{Down}{Enter}");
    console::setMagnifierSettings({3, 14, 6, 3});
    fill();
    // The area is saved before the first run so restoreArea can later remove the magnified line.
    m_list.saveArea();
    int index = 0;
    uint8_t character = 0, extended = 0;
    m_list.run(index, character, extended);
    ASSERT_NE(console::magnifiedLine(), nullptr);
    EXPECT_EQ(console::magnifiedLine()->text, "b.txt");

    start("{Up}{Enter}");  // parked before the first entry: no name to magnify
    console::setMagnifierSettings({3, 14, 6, 3});
    index = 0;
    m_list.run(index, character, extended);
    EXPECT_EQ(console::magnifiedLine(), nullptr);

    start("{Enter}");
    console::setMagnifierSettings({3, 14, 6, 3});
    // index is not reset, so this run starts from the value the previous run left.
    m_list.run(index, character, extended);
    ASSERT_NE(console::magnifiedLine(), nullptr);
    m_list.restoreArea();
    // restoreArea takes the magnified line down along with the saved area.
    EXPECT_EQ(console::magnifiedLine(), nullptr);
    console::setMagnifierSettings({});
}

TEST_F(FileChooserTest, SearchFindsByBeginningOrAnyPartAfterTheCurrentEntry) {
    // Sorted by size, so that Cesta comes first.
    file("Cesta.txt", 1);
    file("dado.txt", 2);
    file("cebola.txt", 3);
    file("acerola.txt", 4);
    struct {
        int start;
        const char* keys;
        int index;
        const char* sounds;  // the search's own sounds, in order
    } cases[] = {
        {0, "{F5}ce{Enter}{Enter}", 2, "_BUSCAR _ACHEI"},        // Cesta itself is skipped
        {0, "{F5}CE{Enter}{F5}ce{Enter}{Enter}", 2, "_BUSCAR _ACHEI _BUSCAR _NAOACH"},
        {2, "{Shift+F5}ce{Enter}{Enter}", 3, "_BUSCAR _ACHEI"},  // contained text
        {0, "{F5}ce{Enter}{Ctrl+Shift+F5}{Enter}", 3, "_BUSCAR _ACHEI _ACHEI"},  // again, contained
        {0, "{F5}cx{Backspace}{Backspace}{Backspace}d{Enter}{Enter}", 1, "_BUSCAR _DEL _DEL _ACHEI"},
        {0, "{F5}c{Esc}{Enter}", 0, "_BUSCAR"},
        {0, "{F5}{Enter}{Enter}", 0, "_BUSCAR"},                 // nothing typed, nothing sought
        {0, "{F5}{F2}d{Enter}{Enter}", 1, "_BUSCAR _ACHEI"},
    };
    for (const auto& c : cases) {
        start(c.keys);
        m_list.build("*", 32);
        // Kind 2 sorts by size, so the order is Cesta, dado, cebola, acerola. A search from Cesta
        // starts after it and finds cebola (2).
        m_list.sort(2);
        m_list.setWindow(1, 1, 20, 4);
        int index = c.start;
        uint8_t character = 0, extended = 0;
        m_list.run(index, character, extended);
        EXPECT_EQ(index, c.index) << c.keys;
        std::string sounds, line;
        std::istringstream heard(events());
        while (std::getline(heard, line))
            if (line.starts_with("SOUND _") && line.size() > 8 && !isdigit(static_cast<unsigned char>(line[7])))
                sounds += (sounds.empty() ? "" : " ") + line.substr(6);
        EXPECT_EQ(sounds, c.sounds) << c.keys << "\n" << heard.str();
        m_list.clear();
    }
}

TEST_F(FileChooserTest, SearchWithNothingAfterTheCurrentEntryStays) {
    file("Cesta.txt", 1);
    file("dado.txt", 2);
    start("{F5}ce{Enter}{Enter}");
    m_list.build("*", 32);
    // In name order Cesta is followed only by dado, so a search for "ce" from index 0 has nothing
    // after it to match.
    m_list.sort(0);
    m_list.setWindow(1, 1, 20, 4);
    int index = 0;
    uint8_t character = 0, extended = 0;
    m_list.run(index, character, extended);
    EXPECT_EQ(index, 0);
    EXPECT_NE(events().find("SOUND _NAOACH"), std::string::npos);
}

TEST_F(FileChooserTest, PickEndsOnEnterEscOrTab) {
    files({"a.txt", "b.txt"});
    struct {
        const char* keys;
        int result;
    } cases[] = {
        {"{Down}{Enter}", 1}, {"{Esc}", -1}, {"{Tab}", -2}, {"x{F3}{Down}{Enter}", 1}, {"{Up}{Enter}", -1},
    };
    for (const auto& c : cases) {
        start(c.keys);
        m_list.build("*", 32);
        m_list.sort(0);
        m_list.setWindow(1, 1, 20, 4);
        // pick returns the chosen index, -1 for Esc or when parked before the first entry, and -2
        // for Tab. Other keys such as x and F3 do not end it.
        EXPECT_EQ(m_list.pick(0), c.result) << c.keys;
    }
}

TEST_F(FileChooserTest, ChooseFileGivesTheNameAndPutsEverythingBack) {
    files({"a.txt", "b.txt"});
    folder("sub");
    std::ofstream(m_files + "/sub/z.txt") << "z";
    std::ofstream(m_files + "/sub/日本.txt") << "j";
    // Each case must leave the process in this folder, even when the pattern names another folder.
    const fs::path here = fs::current_path();
    struct {
        const char* keys;
        const char* path;
        const char* result;
    } cases[] = {
        {"{Down}{Enter}", "*.txt", "b.txt"},
        {"{Tab}", "*.txt", "@TAB@"},
        {"{Esc}", "*.txt", ""},
        {"{Down}{Enter}", "sub/*.txt", "sub/z.txt"},
        {"{Down}{Enter}", "SUB\\*.txt", "SUB\\z.txt"},  // written on Windows: another case, the other separator
        {"", "nada/*.txt", ""},
        {"", "q", ""},
    };
    for (const auto& c : cases) {
        start(c.keys);
        console::moveCursor(1, 5);
        console::write("antes");
        const uint8_t attribute = console::textAttribute();
        // The result is the typed folder prefix, as written, joined to the chosen display name.
        // Tab yields "@TAB@", and Esc or an empty match yields "".
        EXPECT_EQ(console::chooseFile(1, 5, 80, 0, 32, c.path, 8), c.result) << c.keys;
        EXPECT_EQ(fs::current_path(), here) << c.keys;
        // "antes" was written before the call. Its cells, the attribute and the cursor just after
        // it (column 6, row 5) must all come back once the chooser closes.
        EXPECT_EQ(cells(console::screen(), 1, 5, 6), "antes ") << c.keys;
        EXPECT_EQ(console::textAttribute(), attribute) << c.keys;
        EXPECT_EQ(console::cursorColumn(), 6) << c.keys;
        EXPECT_EQ(console::cursorRow(), 5) << c.keys;
    }

    start("{Enter}");
    EXPECT_EQ(console::chooseFile(1, 5, 80, 0, 32, "sub/*.txt", 8), "sub/??.txt");
    EXPECT_EQ(console::chosenSystemPath(), m_files + "/sub/日本.txt");
    EXPECT_TRUE(fs::exists(console::chosenSystemPath()));
}

TEST_F(FileChooserTest, ChooseFileNeverWritesTheLastCellOfTheScreen) {
    files({"a.txt"});
    start("{Enter}");
    // The text window spans the whole 80 by 25 screen. A list on row 25 then reaches the
    // bottom-right corner.
    console::setTextWindow(1, 1, 80, 25);
    EXPECT_EQ(console::chooseFile(1, 25, 80, 0, 32, "*", 25), "a.txt");
    // While the list is up, the name's row ends one cell short of the corner.
    ASSERT_FALSE(m_seen.empty());
    // Zero-based (78, 24) is column 79 of row 25, which still takes the current-name colour 0x6E
    // from the snapshot taken while the list is shown.
    EXPECT_EQ(m_seen.back().attrAt(78, 24), 0x6E);
    EXPECT_NE(m_seen.back().attrAt(79, 24), 0x6E);
}

TEST_F(FileChooserTest, ReadFileNameTypedOrChosen) {
    files({"a.txt", "b.doc"});
    folder("sub");
    std::ofstream(m_files + "/sub/z.txt") << "z";
    struct {
        const char* keys;
        const char* result;
        int clicks;
    } cases[] = {
        {"novo.txt{Enter}", "novo.txt", 0},
        {"x{Esc}", "", 0},
        {"{Tab}abc{Enter}", "abc", 0},
        {"{Down}{Enter}", "a.txt", 0},                  // the default patterns
        {"sub{Down}{Enter}", "sub/z.txt", 0},          // a folder typed: its list
        {"sub/{Up}{Enter}", "sub/z.txt", 0},
        {"b{Down}{Enter}", "b.doc", 0},                // a prefix typed
        {"{Down}{Tab}c.txt{Enter}", "c.txt", 2},       // Tab in the list: back to typing
    };
    for (const auto& c : cases) {
        start(c.keys);
        console::moveCursor(1, 3);
        // The second argument is the default pattern. Typed text alone is returned as is, and a
        // typed folder or prefix narrows the list opened by Down or Up.
        EXPECT_EQ(console::readFileName(5, "*.txt"), c.result) << c.keys;
        // Only the Tab case clicks, twice, when it leaves the list and returns to typing.
        EXPECT_EQ(count(events(), "CLICK"), c.clicks) << c.keys;
    }

    start("abc{Esc}");  // Esc takes the typed text off the screen
    console::moveCursor(1, 3);
    EXPECT_EQ(console::readFileName(5, "*.txt"), "");
    // The four cells from column 1 of row 3 are blank again after Esc, so the three typed letters
    // were erased.
    EXPECT_EQ(cells(console::screen(), 1, 3, 4), "    ");
}

}  // namespace
