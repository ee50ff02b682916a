#include "console/form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "console/console.h"
#include "console/field.h"
#include "console/speech.h"
#include "console_fixture.h"

namespace {

// Forms on a headless console with the silent engine; the transcript tells what the user
// would hear.
class FormTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        for (const char* name : {"_DEL", "_APFCPO", "_APICPO", "_CPOAPA", "_FALACI", "_FALDLG", "_VELOC"})
            widget_test::writeRecording(m_dir + "/letras/" + name + ".wav");
    }
    void TearDown() override {
        console::setFieldAutoClear(true);
        console::setClipboardKeysMode(false);
        ScriptedConsoleTest::TearDown();
    }
    // The transcript without the KEY lines and the engine's pieces.
    std::string heard() {
        std::istringstream in(transcript());
        std::string line, out;
        while (std::getline(in, line))
            if (!line.starts_with("KEY ") && !line.starts_with("SPEAK ")) out += line + "\n";
        return out;
    }
    // Three fields on rows 3 to 5; runs the form with `keys` and keeps what it gave.
    int runThree(std::string_view keys) {
        start(keys);
        console::moveCursor(1, 3);
        console::Form form;
        form.addField("", "Nome", m_name, 10);
        form.addField("", "Cidade", m_city, 10);
        form.addChoiceField("", "Ativo", m_active, "sim|nao", 3);
        return form.run(true);
    }

    std::string m_name = "Ana", m_city = "Recife", m_active = "sim";
};

}  // namespace

TEST_F(FormTest, NavigationStaysWithinTheFieldsAndEndsOnEscAndPageKeys) {
    struct { const char* keys; int key; const char* name; const char* city; const char* active; } cases[] = {
        {"{Esc}", 27, "Ana", "Recife", "sim"},
        {"{PgDn}", 81, "Ana", "Recife", "sim"},
        {"{PgUp}", 73, "Ana", "Recife", "sim"},
        {"Bia{Enter}{Esc}", 27, "Bia", "Recife", "sim"},
        {"{Tab}Olinda{Esc}", 27, "Ana", "Olinda", "sim"},
        {"{Down}{Down}nao{Esc}", 27, "Ana", "Recife", "nao"},
        // Above the first field: a beep, then a key; Down comes back to the first.
        {"{Up}{Up}{Down}x{Esc}", 27, "x", "Recife", "sim"},
        // Below the last field, the same; Up comes back to the last.
        {"{Down}{Down}{Down}{Down}{Up}x{Esc}", 27, "Ana", "Recife", "x"},
        {"{Ctrl+Down}x{Ctrl+Up}y{Esc}", 27, "y", "Recife", "x"},
        // Esc at either end also ends the form.
        {"{Up}{Esc}", 27, "Ana", "Recife", "sim"},
    };
    for (auto& c : cases) {
        TearDown();
        SetUp();
        m_name = "Ana", m_city = "Recife", m_active = "sim";
        EXPECT_EQ(runThree(c.keys), c.key) << c.keys;
        EXPECT_EQ(m_name, c.name) << c.keys;
        EXPECT_EQ(m_city, c.city) << c.keys;
        EXPECT_EQ(m_active, c.active) << c.keys;
    }
}

TEST_F(FormTest, EachFieldIsAnnouncedAndTheEndsBeep) {
    runThree("{Up}{Down}{Down}{Down}{Down}{Esc}");
    EXPECT_EQ(heard(),
              "SAY Nome\nSAY Ana\n"
              "BEEP\n"
              "SAY Nome\nSAY Ana\n"
              "SAY Cidade\nSAY Recife\n"
              "SAY Ativo\nSAY sim\n"
              "BEEP\n");
}

TEST_F(FormTest, LabelsAreRightAlignedBesideTheirValues) {
    runThree("{Esc}");
    EXPECT_EQ(console::screen().rowText(2).substr(0, 40), std::string(23, ' ') + "Nome Ana         ");
    EXPECT_EQ(console::screen().rowText(3).substr(0, 40), std::string(21, ' ') + "Cidade Recife      ");
    // The labels' band is red, the values on black.
    EXPECT_EQ(console::screen().attrAt(0, 2) >> 4, 4);
    EXPECT_EQ(console::screen().attrAt(28, 2) >> 4, 0);
    // The cursor ends below the form.
    EXPECT_EQ(console::cursorRow(), 6);
    EXPECT_EQ(console::cursorColumn(), 1);
}

TEST_F(FormTest, ALongFormScrollsToShowTheCurrentField) {
    start("{Ctrl+Down}{Esc}");
    console::moveCursor(1, 20);
    console::Form form;
    std::vector<std::string> values;
    for (int i = 0; i < 10; ++i) values.push_back("v" + std::to_string(i + 1));
    for (int i = 0; i < 10; ++i) form.addField("", "Campo " + std::to_string(i + 1), values[size_t(i)], 5);
    EXPECT_EQ(form.run(true), 27);
    // Ten fields from row 20: the last one is brought up to row 25.
    EXPECT_EQ(console::screen().rowText(24).substr(19, 15), "Campo 10 v10   ");
    EXPECT_EQ(console::screen().rowText(19).substr(20, 15), "Campo 5 v5     ");
}

TEST_F(FormTest, F9OffersTheChoices) {
    EXPECT_EQ(runThree("{Ctrl+Down}{F9}{Down}{Enter}{Esc}"), 27);
    EXPECT_EQ(m_active, "nao");
}

TEST_F(FormTest, F9LeavesAFieldWithoutChoicesAlone) {
    EXPECT_EQ(runThree("{F9}{Esc}"), 27);
    EXPECT_EQ(m_name, "Ana");
}
