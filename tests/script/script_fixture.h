#pragma once

// Scripts run in a headless console: what they write is collected as text (code page 1252
// turned into UTF-8, CR LF into LF), and what they say is in the transcript.

#include <fstream>
#include <string>
#include <string_view>

#include "../console/console_fixture.h"
#include "base/text.h"
#include "console/console.h"
#include "script/errors.h"
#include "script/ovscript.h"

namespace script_test {

class ScriptTest : public widget_test::ScriptedConsoleTest {
protected:
    void SetUp() override {
        ScriptedConsoleTest::SetUp();
        begin("");
    }
    void TearDown() override {
        console::setWriteTap({});
        script::scriptReset();
        // The lower layers' tests read the messages the default sink keeps.
        script::setErrorSink({});
        ScriptedConsoleTest::TearDown();
    }
    // A fresh console typing `keys` and a fresh interpreter.
    void begin(std::string_view keys) {
        start(keys);
        script::scriptReset();
        m_written.clear();
        console::setWriteTap([this](std::string_view bytes) { m_written += bytes; });
    }
    // Writes a script file (UTF-8 source, stored as code page 1252 with CR LF).
    std::string file(const std::string& name, std::string_view utf8) {
        std::string bytes;
        for (char c : base::cp1252(utf8)) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Runs `utf8` as a script file and returns the result; output() has what it wrote.
    script::RunResult run(std::string_view utf8, std::string_view label = {}) {
        return script::runScriptFile(file("t.pro", utf8), label);
    }
    // What the console received since the last call, as UTF-8 with LF line ends.
    std::string output() {
        std::string text;
        for (size_t i = 0; i < m_written.size(); ++i) {
            if (m_written[i] == '\r') continue;
            text += m_written[i];
        }
        m_written.clear();
        return base::toUtf8(text);
    }

    std::string m_written;
};

}  // namespace script_test
