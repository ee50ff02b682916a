/*
 * Runs script media commands (picture, sound playback, raw media strings and MIDI) through the
 * shared script fixture and checks the run code, the written output and console state. Each source
 * goes through fresh, which resets the interpreter first. Media requests are read back from the
 * transcript file as lines beginning "MEDIA ". The fixture switches into the test folder so
 * relative file names resolve there, and on teardown it resets console media before restoring the
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/media.h"
#include "platform/picture.h"
#include "script_fixture.h"
#include "../console/media_files.h"

namespace {

using namespace media_files;

namespace fs = std::filesystem;


// Fixture that runs scripts from the test folder.
class MediaCommandsTest : public script_test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        m_saved = fs::current_path();
        // Relative names in the scripts, such as "som.wav", resolve against m_dir only while it is
        // the current folder.
        fs::current_path(m_dir);
    }
    void TearDown() override {
        // Media is reset before the folder is restored, so nothing opened by a test leaks into the
        // next one.
        console::resetMedia();
        fs::current_path(m_saved);
        ScriptTest::TearDown();
    }
    script::RunResult fresh(std::string_view source) {
        // Resetting first means each source runs in a clean interpreter, even within a single
        // test.
        script::scriptReset();
        return run(source);
    }
    std::vector<std::string> mediaLines() {
        // Reads the transcript in m_dir and keeps only the media requests, dropping every other
        // logged line.
        std::ifstream in(m_dir + "/transcript");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("MEDIA ")) lines.push_back(line);
        return lines;
    }

    // The folder that was current before SetUp, restored in TearDown.
    fs::path m_saved;
};

TEST_F(MediaCommandsTest, WrongLinesFailWithTheirMessage) {
    struct {
        const char* source;
        // The expected text only has to appear somewhere in the output, which also carries the
        // error header.
        const char* message;
    } cases[] = {
        {"IMAGEM 5\n", "Esperava nome de arquivo"},
        {"IMAGEM \"x.bmp\", \"a\", 3\n", "Esperava expressões numéricas para as coordenadas X e Y"},
        {"IMAGEM \"x.bmp\", 3\n", "Esperava expressões numéricas para as coordenadas X e Y"},
        {"IMAGEM \"nada.bmp\"\n", "Imagem inválida ou não encontrada"},
        {"TOCA\n", "Esperava um nome de arquivo como argumento para o comando TOCA"},
        {"MCI\n", "Esperava uma cadeia com o comando MCI"},
        {"MCI x 3\n", "Esperava uma cadeia com o comando MCI"},
        {"MIDI\n", "Modificador  inválido para o comando MIDI"},
        {"MIDI SOPRA\n", "Modificador SOPRA inválido para o comando MIDI"},
        {"MIDI ABRE\n", "Esperava o número do dispositivo"},
        {"MIDI CANAL\n", "Esperava o número do canal"},
        {"MIDI CANAL 17\n", "O canal deve estar entre 1 e 16"},
        {"MIDI CANAL 0\n", "O canal deve estar entre 1 e 16"},
        {"MIDI INSTRUMENTO\n", "Esperava o número do instrumento"},
        {"MIDI INSTRUMENTO 256\n", "O instrumento deve estar entre 0 e 255"},
        {"MIDI INICIA\n", "Esperava o número da escala"},
        {"MIDI INICIA 8, 1\n", "A escala deve estar entre -1 e 7"},
        {"MIDI PARA -2, 1\n", "A escala deve estar entre -1 e 7"},
        {"MIDI PARA 3\n", "Esperava o número da nota"},
        {"MIDI TOCA 3, 4\n", "Esperava a duração em milissegundos"},
        {"MIDI VOLUME\n", "Esperava o volume"},
    };
    for (auto c : cases) {
        const script::RunResult r = fresh(c.source);
        EXPECT_EQ(r.code, script::RUN_FAILED) << c.source;
        // A substring check, since the message is wrapped in the interpreter's error report.
        EXPECT_NE(output().find(c.message), std::string::npos) << c.source;
    }
}

TEST_F(MediaCommandsTest, ImagemShowsAnyPictureAndRemovesIt) {
    // A 4x3 picture, so its 12 pixels are all the same colour.
    platform::Picture red{4, 3, std::vector<uint32_t>(12, 0xFFFF0000u)};
    const std::vector<uint8_t> bmp = platform::writeBmp(red);
    std::ofstream("Foto.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    // Plain text under a picture's name, to check the loader looks at the contents and not the
    // extension.
    std::ofstream("falsa.jpg") << "isto n\xE3o \xE9 uma foto";
    // A FIFO with a .bmp name; the command must fail on it rather than wait for a writer.
    ASSERT_EQ(mkfifo("fila.bmp", 0600), 0);

    // The file is spelled "foto.BMP" but exists as "Foto.bmp", so the lookup has to ignore case.
    EXPECT_EQ(fresh("IMAGEM \"foto.BMP\", 10, 20\n").code, script::RUN_OK) << output();
    ASSERT_NE(console::picture(), nullptr);
    EXPECT_EQ(console::picture()->width, 4);
    // IMAGEM with no argument removes the picture being shown.
    EXPECT_EQ(fresh("IMAGEM\n").code, script::RUN_OK);
    EXPECT_EQ(console::picture(), nullptr);

    // A text posing as a photo and a FIFO fail without blocking; with "&" quietly.
    EXPECT_EQ(fresh("IMAGEM \"falsa.jpg\"\n").code, script::RUN_FAILED);
    EXPECT_EQ(fresh("IMAGEM \"fila.bmp\"\n").code, script::RUN_FAILED);
    // Discards the failure messages written so far, so the check below sees only the "&" run.
    output();
    EXPECT_EQ(fresh("IMAGEM \"falsa.jpg\" &\n").code, script::RUN_OK);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(console::picture(), nullptr);
}

TEST_F(MediaCommandsTest, TocaPlaysToTheEndAndClosesItsAlias) {
    writeWave(m_dir + "/som.wav", 200);
    // The missing file still produces the full open, play, stop and close sequence; with "&" a
    // single play request names the file directly.
    const script::RunResult r = fresh("TOCA \"som.wav\"\nTOCA \"nada.wav\"\nTOCA \"som.wav\" &\n");
    EXPECT_EQ(r.code, script::RUN_OK) << output();
    EXPECT_EQ(mediaLines(), (std::vector<std::string>{
                                "MEDIA open \"som.wav\" alias myfile",
                                "MEDIA play myfile",
                                "MEDIA stop myfile",
                                "MEDIA close myfile",
                                "MEDIA open \"nada.wav\" alias myfile",
                                "MEDIA play myfile",
                                "MEDIA stop myfile",
                                "MEDIA close myfile",
                                "MEDIA play som.wav",
                            }));
    // The alias that TOCA opened is closed once the run ends.
    EXPECT_EQ(console::mediaMode("myfile"), "");
    // "play <file>" opened the file under its own name; it closes itself at its end.
    for (int i = 0; i < 2000 && console::mediaMode("som.wav") != ""; ++i) console::delayMs(10);
    EXPECT_EQ(console::mediaMode("som.wav"), "");
}

TEST_F(MediaCommandsTest, MciStoresTheReplyOrWritesIt) {
    writeWave(m_dir + "/som.wav", 250);
    // A name before the command string, with or without a comma, stores the reply in that
    // variable; without a name the reply is written.
    const script::RunResult r = fresh(
        "MCI \"open som.wav alias s\"\n"
        "MCI duracao \"status s length\"\n"
        "ESCREVE duracao\n"
        "MCI \"status s mode\"\n"
        "c = \"close s\"\n"
        "MCI c\n"
        "MCI modo, \"status s mode\"\n"
        "ESCREVE \"[\", modo, \"]\"\n");
    EXPECT_EQ(r.code, script::RUN_OK);
    // "open" answers with its device number; "close" with nothing, and a closed alias too.
    const std::string written = output();
    const size_t firstLine = written.find('\n');
    // The first written line is the reply to "open", which must be a positive number.
    EXPECT_GT(std::stoi(written.substr(0, firstLine)), 0);
    // 250 is the length the wave was written with; closing replies with an empty line, and a
    // closed alias stores an empty reply, shown between the brackets.
    EXPECT_EQ(written.substr(firstLine + 1), "250\nstopped\n\n[  ]\n");
}

TEST_F(MediaCommandsTest, MidiNotesPlayOnTheOpenDevice) {
    // Time is taken on the console's clock, the same clock the note's duration runs on.
    const int64_t before = base::clock().nowMs();
    const script::RunResult r = fresh(
        "MIDI ABRE 0\nCHECA a\nESCREVE a\n"
        "MIDI CANAL 10\nMIDI INSTRUMENTO 200\nMIDI VOLUME 500\n"
        "MIDI INICIA 4, 0\nMIDI PARA 4, 0\nMIDI TOCA -1, 3, 300\n"
        "MIDI FECHA\nMIDI ABRE 9\nCHECA b\nESCREVE b\n");
    EXPECT_EQ(r.code, script::RUN_OK) << output();
    // Device 0 leaves CHECA at 0 and device 9 at 1.
    EXPECT_EQ(output(), "0\n1\n");
    // The note lasted its time on the console's clock.
    EXPECT_GE(base::clock().nowMs() - before, 300);
    // After FECHA, the attempt to open device 9 leaves MIDI closed.
    EXPECT_FALSE(console::midiIsOpen());
}

}  // namespace
