// Widgets opened from inside one another: each keeps its own state, and the screen under the
// inner one comes back whichever way it ends: a choice, Esc, or the program ending inside.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/file_chooser.h"
#include "console/form.h"
#include "console/marked_list.h"
#include "console/menu.h"
#include "console_fixture.h"

namespace fs = std::filesystem;

namespace {

class NestingTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        m_programEnds = true;
        m_before = fs::current_path();
        m_files = m_dir + "/arquivos";
        fs::create_directories(m_files + "/sub");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(m_files + "/sub/" + name) << "x";
        fs::current_path(m_files);
    }
    void TearDown() override {
        fs::current_path(m_before);
        ScriptedConsoleTest::TearDown();
    }

    // Every row a letter of its own in grey on blue, so that any cell a widget leaves behind
    // shows. The last column stays blank: writing the screen's last cell would scroll it.
    static void paintBackground() {
        console::setForeColor(7);
        console::setBackColor(1);
        for (int r = 1; r <= console::kRows; ++r) {
            console::moveCursor(1, r);
            console::write(std::string(79, static_cast<char>('A' + r - 1)));
        }
        console::setBackColor(0);
        console::moveCursor(1, 3);
    }
    // Rows first..last of a screen (1-based): their text, then their attributes in hex.
    static std::string rows(const console::Screen& s, int first, int last = console::kRows) {
        std::string out;
        for (int r = first - 1; r < last; ++r) {
            out += s.rowText(r) + "\n";
            for (int c = 0; c < console::kColumns; ++c) out += "0123456789ABCDEF"[s.attrAt(c, r) >> 4];
            out += "\n";
        }
        return out;
    }
    // Whether the user saw rows first..last differ from `plain` at some key.
    bool seenCovered(const std::string& plain, int first) const {
        for (const console::Screen& s : m_seen)
            if (rows(s, first) != plain) return true;
        return false;
    }
    // Runs `body`; true when the program ended inside it (the key script ran out).
    static bool endsInside(const std::function<void()>& body) {
        try {
            body();
        } catch (const console::ProgramEnding& ending) {
            EXPECT_EQ(ending.status(), 0);
            return true;
        }
        return false;
    }

    fs::path m_before;
    std::string m_files;
};

TEST_F(NestingTest, FormFieldsOpenAMenuAndTheFileChooserAndComeBack) {
    struct {
        const char* keys;
        bool ends;
        const char* name;
        const char* color;
        const char* file;
    } cases[] = {
        {"Bia{Down}{F9}{Down}{Enter}{Esc}", false, "Bia", "verde", ""},  // typed, then a menu choice
        {"Bia{Down}{F9}{Esc}{Esc}", false, "Bia", "azul", ""},          // Esc in the menu
        {"{Down}{Down}{F9}{Down}{Enter}{Esc}", false, "Ana", "azul", "sub/b.txt"},
        {"{Down}{Down}{F9}{Esc}{Esc}", false, "Ana", "azul", ""},
        // The program ends inside the menu or the chooser: nothing is written back.
        {"Bia{Down}{F9}{Down}", true, "Ana", "azul", ""},
        {"{Down}{Down}{F9}{Down}", true, "Ana", "azul", ""},
    };
    for (const auto& c : cases) {
        start(c.keys);
        paintBackground();
        const std::string background = rows(console::screen(), 6);
        std::string name = "Ana", color = "azul", file;
        console::Form form;  // rows 3 to 5
        form.addField("", "Nome", name, 10);
        form.addChoiceField("", "Cor", color, "vermelho|verde|azul|amarelo|preto", 10);  // rows 4 to 8
        form.addChooserField("", "Arquivo", file, 20, [](std::string& value) {
            const std::string chosen = console::chooseFile(30, 6, 60, 0, 32, "sub/*.txt", 9);
            if (!chosen.empty() && chosen != console::kChooseTab) value = chosen;
        });
        const bool ended = endsInside([&] { EXPECT_EQ(form.run(true), 27) << c.keys; });

        EXPECT_EQ(ended, c.ends) << c.keys;
        EXPECT_EQ(name, c.name) << c.keys;
        EXPECT_EQ(color, c.color) << c.keys;
        EXPECT_EQ(file, c.file) << c.keys;
        EXPECT_TRUE(seenCovered(background, 6)) << c.keys;  // the inner widget was there
        EXPECT_EQ(rows(console::screen(), 6), background) << c.keys;
        EXPECT_EQ(fs::current_path(), fs::path(m_files)) << c.keys;
    }
}

TEST_F(NestingTest, ListOpenedFromAListLeavesTheOuterOneAsItWas) {
    struct {
        const char* innerKeys;
        bool ends;
        int innerEntry;
    } cases[] = {
        {"{Down}{Enter}", false, 2},
        {"{Esc}", false, 1},
        {"{Down}", true, 0},  // the program ends inside the inner list
    };
    for (const auto& c : cases) {
        // The outer list: the second entry marked and chosen; then the inner list; then the
        // outer one again, from where it was.
        start(std::string("{Down} {Enter}") + c.innerKeys + (c.ends ? "" : "{Down}{Enter}"));
        paintBackground();
        console::MarkedList outer(5, 3, 30, 8);
        for (const char* entry : {"um", "dois", "tres", "quatro", "cinco", "seis"}) outer.add(entry);
        const console::ListChoice first = outer.select(1, true);
        ASSERT_EQ(first.entry, 2) << c.innerKeys;

        const console::Screen before = console::screen();
        int innerEntry = 0;
        const bool ended = endsInside([&] {
            console::MarkedList inner(20, 5, 45, 7, console::MarkedList::Area::PutBack);
            for (const char* entry : {"x", "y", "z"}) inner.add(entry);
            innerEntry = inner.select(1, true).entry;
        });
        EXPECT_EQ(ended, c.ends) << c.innerKeys;
        EXPECT_EQ(innerEntry, c.innerEntry) << c.innerKeys;
        EXPECT_TRUE(seenCovered(rows(before, 1), 1)) << c.innerKeys;
        EXPECT_EQ(rows(console::screen(), 1), rows(before, 1)) << c.innerKeys;
        EXPECT_EQ(outer.count(), 6) << c.innerKeys;
        EXPECT_EQ(outer.get(2).mark, 1) << c.innerKeys;
        if (c.ends) continue;
        EXPECT_EQ(outer.select(first.entry, true).entry, 3) << c.innerKeys;
        EXPECT_EQ(outer.get(2).mark, 1) << c.innerKeys;
    }
}

TEST_F(NestingTest, AMenuBuiltInStepsKeepsItsItemsAcrossAFormsOwnMenu) {
    // A menu being filled while a form run in between opens a menu of its own.
    start("{F9}{Down}{Enter}{Esc}{Down}{Enter}");
    console::moveCursor(1, 12);
    console::Menu menu(1, 12, 10, 5, 2);
    menu.add("", "Jogar");
    menu.add("", "Criar");
    std::string answer = "sim";
    console::moveCursor(1, 3);
    console::Form form;
    form.addChoiceField("", "Resposta", answer, "sim|nao", 3);
    EXPECT_EQ(form.run(true), 27);
    EXPECT_EQ(answer, "nao");
    EXPECT_EQ(menu.select(), 2);
    EXPECT_EQ(menu.choiceText(), "Criar");
}

}  // namespace
