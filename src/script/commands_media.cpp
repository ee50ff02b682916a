// Pictures and media from scripts: IMAGEM, TOCA, MCI and MIDI.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/media.h"
#include "platform/picture.h"
#include "script/command.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expr.h"
#include "script/screen.h"

namespace script {

namespace {

// Watching a medium, as a wait for it has always done it.
constexpr int kMediaPollMs = 100;

void skipComma() {
    if (tok().kind() == TK_COMMA) scanToken();
}

void setStatus(int status) { currentSlot().ioStatus = status; }

// A non-empty string expression at the current token, or nothing (the caller reports).
std::optional<std::string> readText() {
    if (atLineEnd() || isAmpersand()) return std::nullopt;
    ScriptValue v = evalExpression(1);
    if (!v.isString() || v.text().empty()) return std::nullopt;
    return v.text();
}

// An integer expression, or nothing when the line has ended or the value is no number.
std::optional<int64_t> readInteger() {
    if (atLineEnd() || isAmpersand()) return std::nullopt;
    const ScriptValue v = toInteger(evalExpression(1));
    skipComma();
    if (!v.isInteger()) return std::nullopt;
    return v.integerValue();
}

// --- IMAGEM --------------------------------------------------------------------------------------

// Any picture the console can show: a BMP through the console's own reader, PNG and JPEG
// decoded here (no converted copy on disk is needed). Only regular files are read.
bool showPictureFile(const std::string& name, int x, int y) {
    const std::string path = base::resolveExisting(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    if (platform::pictureFormatOf(path) == platform::PictureFormat::Jpeg ||
        platform::pictureFormatOf(path) == platform::PictureFormat::Png) {
        auto picture = platform::readPictureFile(path);
        if (!picture || picture->empty()) return false;
        console::setPicture(std::move(*picture));
    } else if (!console::loadPicture(name)) {
        return false;
    }
    console::showPicture(x, y);
    return true;
}

bool commandImagem() {
    if (atLineEnd()) {
        console::removePicture();
        return true;
    }
    const std::optional<std::string> name = readText();
    if (!name) {
        reportError(msg("Esperava nome de arquivo"));
        return false;
    }
    skipComma();
    int64_t x = 0, y = 0;
    if (!atLineEnd() && !isAmpersand()) {
        const std::optional<int64_t> px = readInteger();
        const std::optional<int64_t> py = readInteger();
        if (!px || !py) {
            reportError(msg("Esperava expressões numéricas para as coordenadas X e Y"));
            return false;
        }
        x = *px, y = *py;
    }
    const bool quiet = isAmpersand();
    if (quiet) scanToken();
    console::removePicture();
    // Coordinates beyond any window place the picture out of sight, never out of range.
    const auto clampSide = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -65536, 65536)); };
    if (showPictureFile(*name, clampSide(x), clampSide(y))) return true;
    if (quiet) return true;
    reportError(msg("Imagem inválida ou não encontrada"));
    return false;
}

// --- TOCA ----------------------------------------------------------------------------------------

int send(const std::string& command) {
    std::string reply;
    return console::sendMediaCommand(command, reply);
}

bool commandToca() {
    const std::optional<std::string> name = readText();
    if (!name) {
        reportError(msg("Esperava um nome de arquivo como argumento para o comando TOCA"));
        return false;
    }
    if (isAmpersand()) {
        scanToken();
        // A name with blanks would otherwise be read as several words.
        send("play " + (name->find(' ') == std::string::npos ? *name : "\"" + *name + "\""));
        return true;
    }
    send("open \"" + *name + "\" alias myfile");
    send("play myfile");
    while (console::mediaMode("myfile") == "playing" && !console::keyPressed()) console::delayMs(kMediaPollMs);
    console::flushKeys();
    send("stop myfile");
    send("close myfile");
    return true;
}

// --- MCI -----------------------------------------------------------------------------------------

// The kind of the token after the current one, without moving.
TokenKind nextKind() {
    const TokenRec& r = tok();
    if (!r.tokens || r.next < 0 || r.next >= r.count) return TK_EOL;
    return r.tokens[r.next].kind;
}

bool commandMci() {
    AssignTarget target;
    bool toVariable = false;
    // A name with something after it is where the reply goes; a name alone holds the command.
    if (tok().kind() == TK_IDENT && nextKind() != TK_EOL) {
        if (!parseTarget(target, true)) return false;
        skipComma();
        toVariable = true;
    }
    const std::optional<std::string> command = readText();
    if (!command) {
        reportError(msg("Esperava uma cadeia com o comando MCI"));
        return false;
    }
    std::string reply;
    console::sendMediaCommand(*command, reply);
    if (toVariable) return assignTarget(target, ScriptValue::string(reply));
    printLine(reply);
    return true;
}

// --- MIDI ----------------------------------------------------------------------------------------

// The number after a MIDI word; says `missing` when there is none.
std::optional<int64_t> midiNumber(std::string_view missing) {
    std::optional<int64_t> n = readInteger();
    if (!n) reportError(msg(missing));
    return n;
}

std::optional<int> midiScale() {
    const std::optional<int64_t> scale = midiNumber("Esperava o número da escala");
    if (!scale) return std::nullopt;
    if (*scale < -1 || *scale > 7) {
        reportError(msg("A escala deve estar entre -1 e 7"));
        return std::nullopt;
    }
    return static_cast<int>(*scale);
}

// A scale and a note; the note is kept within an int (no note plays outside 0..127 anyway).
bool midiNote(int& scale, int& note) {
    const std::optional<int> s = midiScale();
    if (!s) return false;
    const std::optional<int64_t> n = midiNumber("Esperava o número da nota");
    if (!n) return false;
    scale = *s;
    note = static_cast<int>(std::clamp<int64_t>(*n, -1000, 1000));
    return true;
}

bool commandMidi() {
    const std::string word = tok().kind() == TK_EOL ? std::string() : tok().text();
    auto is = [](std::string_view w) {
        if (!isWord(w)) return false;
        scanToken();
        return true;
    };
    if (is("ABRE")) {
        const std::optional<int64_t> device = midiNumber("Esperava o número do dispositivo");
        if (!device) return false;
        // No device to open is the machine's failure, not the script's: CHECA tells it.
        setStatus(console::midiOpen(static_cast<int>(std::clamp<int64_t>(*device, -2, 256))) ? 0 : 1);
        return true;
    }
    if (is("FECHA")) {
        console::midiClose();
        return true;
    }
    if (is("CANAL")) {
        const std::optional<int64_t> channel = midiNumber("Esperava o número do canal");
        if (!channel) return false;
        if (*channel < 1 || *channel > 16) {
            reportError(msg("O canal deve estar entre 1 e 16"));
            return false;
        }
        console::midiSetChannel(static_cast<int>(*channel));
        return true;
    }
    if (is("INSTRUMENTO")) {
        const std::optional<int64_t> instrument = midiNumber("Esperava o número do instrumento");
        if (!instrument) return false;
        if (*instrument < 0 || *instrument > 255) {
            reportError(msg("O instrumento deve estar entre 0 e 255"));
            return false;
        }
        console::midiSetInstrument(static_cast<int>(*instrument));
        return true;
    }
    if (is("INICIA") || is("PARA")) {
        const bool start = base::equalsIgnoringCase(word, "INICIA");
        int scale = 0, note = 0;
        if (!midiNote(scale, note)) return false;
        if (start)
            console::midiNoteOn(scale, note);
        else
            console::midiNoteOff(scale, note);
        return true;
    }
    if (is("TOCA")) {
        int scale = 0, note = 0;
        if (!midiNote(scale, note)) return false;
        const std::optional<int64_t> ms = midiNumber("Esperava a duração em milissegundos");
        if (!ms) return false;
        console::playNote(scale, note, static_cast<int>(std::clamp<int64_t>(*ms, 0, 3600000)));
        return true;
    }
    if (is("VOLUME")) {
        const std::optional<int64_t> volume = midiNumber("Esperava o volume");
        if (!volume) return false;
        console::midiSetVolume(static_cast<int>(std::clamp<int64_t>(*volume, 0, 127)));
        return true;
    }
    reportError(msg("Modificador ") + word + msg(" inválido para o comando MIDI"));
    return false;
}

constexpr CommandBinding kCommands[] = {
    {"IMAGEM", commandImagem},
    {"MCI", commandMci},
    {"MIDI", commandMidi},
    {"TOCA", commandToca},
};

}  // namespace

std::span<const CommandBinding> mediaCommands() { return kCommands; }

}  // namespace script
