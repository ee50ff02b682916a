/*
 * Turns media command strings into actions on named aliases, each owning a medium from the media
 * engine, and drives a MIDI output for notes. sendMediaCommand records the command, splits it into
 * words and dispatches on the verb. Every alias lives in the one MediaState, whose device numbers
 * only grow. A successful open registers pollMedia as the console's media poll hook; there the
 * ends of play are reported and auto-closed aliases are dropped. Films suspend text painting,
 * counted across aliases, so painting comes back only when the last film lets go.
 */
#include "console/media.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/console.h"
#include "platform/files.h"
#include "platform/media_engine.h"
#include "platform/renderer.h"

namespace console {

namespace {

// Replies longer than this are cut in sendMediaCommand.
constexpr size_t kReplyCapacity = 255;
// The flag posted to a pending notify when a new play or resume of the same alias replaces it.
constexpr int kNoticeSuperseded = 2;
// Any number would do: it only has to be the same one that "window" is given back.
constexpr int64_t kConsoleWindowHandle = 65538;

struct Word {
    std::string text;
    bool quoted = false;
};

// Blanks separate words; double quotes keep blanks inside one (a path with spaces).
std::vector<Word> splitWords(std::string_view command) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < command.size()) {
        if (command[i] == ' ' || command[i] == '\t') {
            ++i;
            continue;
        }
        Word w;
        if (command[i] == '"') {
            w.quoted = true;
            const size_t end = command.find('"', i + 1);
            w.text = std::string(command.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
            i = end == std::string_view::npos ? command.size() : end + 1;
        } else {
            size_t end = i;
            while (end < command.size() && command[end] != ' ' && command[end] != '\t') ++end;
            w.text = std::string(command.substr(i, end - i));
            i = end;
        }
        words.push_back(std::move(w));
    }
    return words;
}

// Quoted words never match a keyword, so a quoted "play" stays a name.
bool is(const Word& w, std::string_view keyword) { return !w.quoted && base::equalsIgnoringCase(w.text, keyword); }

// The whole word must be an integer: "12ms", "+5" and an empty word all give nothing, while a
// leading minus is accepted.
std::optional<int64_t> numberOf(const Word& w) {
    int64_t n = 0;
    const char* end = w.text.data() + w.text.size();
    auto [p, ec] = std::from_chars(w.text.data(), end, n);
    if (ec != std::errc() || p != end) return std::nullopt;
    return n;
}

// MediaState holds each Alias through unique_ptr, so the Alias keeps its address while the vector
// grows. Pointers from findAlias stay valid until that alias is erased.
struct Alias {
    std::string name;
    int deviceId = 0;
    std::unique_ptr<platform::Medium> medium;
    bool notify = false;        // a "play ... notify" whose end has not been told yet
    bool paintingHeld = false;  // this film keeps the text cells from being painted
    bool autoClose = false;     // opened by "play <file>": closed at its end
    int destX = 0, destY = 0, destW = 0, destH = 0;  // 0 × 0: the whole window
};

// filmsShowing counts the aliases whose paintingHeld is set; polling guards pollMedia against
// re-entry.
struct MediaState {
    MediaSetup setup;
    std::vector<std::unique_ptr<Alias>> aliases;
    int nextDeviceId = 1;
    int filmsShowing = 0;
    bool polling = false;
    std::unique_ptr<platform::MidiOutput> midi;
    int channel = 1;
    int velocity = 100;
};

MediaState& media() {
    static MediaState s;
    return s;
}

// Case-insensitive; returns the first alias with that name, or null.
Alias* findAlias(std::string_view name) {
    for (auto& a : media().aliases)
        if (base::equalsIgnoringCase(a->name, name)) return a.get();
    return nullptr;
}

platform::MediaSettings engineSettings() {
    platform::MediaSettings s;
    const bool virtualTime = base::clock().isVirtual();
    // Silent when start-up asked for it, under a virtual clock or with no audio output. In the
    // last case the mixer is null, and commandOpen uses that to refuse MIDI files.
    s.silentAudio = media().setup.silentAudio || virtualTime || !audioOutput();
    s.untimed = virtualTime;
    s.mixer = audioOutput() ? &audioOutput()->mixer() : nullptr;
    return s;
}

// The transcript shows what a game asked for, the same on every machine: names inside the
// current folder relative to it, and no window number.
std::string transcriptText(std::string_view command) {
    // Removes every occurrence of the current folder followed by either separator: with folder
    // /home/u/jogo, "/home/u/jogo/a.mp3" becomes "a.mp3". An empty folder or the root is left
    // alone.
    std::string text(command);
    const std::string here = base::fromSystemPath(platform::currentDirectory());
    if (!here.empty() && here != "/") {
        for (const char* separator : {"\\", "/"}) {
            const std::string prefix = here + separator;
            // The search restarts at the same spot after each erase, so copies that follow one
            // another are all removed.
            for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
                text.erase(at, prefix.size());
        }
    }
    const std::vector<Word> words = splitWords(text);
    // A number after an unquoted "handle" becomes <janela>, so the window number never reaches the
    // transcript.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (!is(words[i], "handle") || !numberOf(words[i + 1])) continue;
        const std::string before = words[i].text + " " + words[i + 1].text;
        if (size_t at = text.find(before); at != std::string::npos)
            text.replace(at, before.size(), words[i].text + " <janela>");
    }
    return text;
}

void releasePainting(Alias& a) {
    // Does nothing unless this alias holds painting, so the end of play and a stop can both call
    // it.
    if (!a.paintingHeld) return;
    a.paintingHeld = false;
    // A film that ended or stopped draws no more frames: one drawn after the text came back
    // would cover the slide until the next repaint.
    a.medium->setVideoOutput(0, 0, nullptr);
    if (--media().filmsShowing == 0) suspendTextPainting(false);
}

void sendFramesToWindow(Alias& a) {
    // Without video or a renderer painting is never held, so text goes on being drawn.
    if (!a.medium->hasVideo()) return;
    // A terminal has no pixels to draw a film on.
    if (!displayBackend().renderer()) return;
    const int x = a.destX, y = a.destY;
    // A 0 width or height takes the window's size at this call; later changes of size are not
    // followed.
    const int w = a.destW > 0 ? a.destW : windowPixelWidth();
    const int h = a.destH > 0 ? a.destH : windowPixelHeight();
    a.medium->setVideoOutput(w, h, [x, y, w, h](const platform::Picture& frame) {
        // A frame at the origin is copied; any other place goes through a stretch.
        if (x == 0 && y == 0)
            blitToWindow(frame, 0, 0, w, h);
        else
            stretchToWindow(frame, x, y, w, h);
    });
    // put calls this again while a film plays: the frame target is replaced, but the film is
    // counted only once.
    if (!a.paintingHeld) {
        a.paintingHeld = true;
        if (media().filmsShowing++ == 0) suspendTextPainting(true);
    }
}

void tellEnd(Alias& a, int flags) {
    // Each notify play is told at most once, because the flag is cleared before the notice is
    // posted.
    if (!a.notify) return;
    a.notify = false;
    postMediaNotice(flags, a.deviceId);
}

void stopAlias(Alias& a) {
    a.medium->stop();
    // A notify play that is stopped is told as aborted.
    tellEnd(a, kMediaNoticeAborted);
    releasePainting(a);
}

void closeAlias(Alias& a) {
    stopAlias(a);
    // The erase destroys the Alias and its medium; `a` must not be used afterwards.
    std::erase_if(media().aliases, [&](const auto& p) { return p.get() == &a; });
}

// The program's thread's turn at every step of a console wait.
void pollMedia() {
    MediaState& m = media();
    if (m.polling) return;  // a frame drawn may pump the console again
    m.polling = true;
    for (size_t i = 0; i < m.aliases.size(); ++i) {
        Alias& a = *m.aliases[i];
        // A true from poll is taken as the medium's end: painting is released and a notify play is
        // told it succeeded.
        if (!a.medium->poll()) continue;
        releasePainting(a);
        tellEnd(a, kMediaNoticeSuccessful);
    }
    // Every auto-closed alias that is not playing goes, whether it ended or was stopped or paused.
    std::erase_if(m.aliases, [](const auto& a) { return a->autoClose && !a->medium->playing(); });
    m.polling = false;
}

// --- the commands --------------------------------------------------------------------------------

using Words = std::vector<Word>;

int commandOpen(const Words& w, std::string& reply) {
    // The syntax is open <element> [alias <name>] [type <x>] [wait] [notify] [shareable]. The
    // value of type and the three flags are accepted and ignored, and the alias defaults to the
    // element's text.
    if (w.size() < 2) return kMediaMissingParameter;
    const Word& element = w[1];
    std::string alias = element.text;
    for (size_t i = 2; i < w.size(); ++i) {
        if (is(w[i], "alias") || is(w[i], "type")) {
            if (i + 1 >= w.size()) return kMediaMissingParameter;
            if (is(w[i], "alias")) alias = w[i + 1].text;
            ++i;
        } else if (!is(w[i], "wait") && !is(w[i], "notify") && !is(w[i], "shareable")) {
            return kMediaUnrecognizedKeyword;
        }
    }
    if (alias.empty()) return kMediaMissingParameter;
    // The duplicate check comes before the file check, so opening under a taken name fails even
    // for a missing file.
    if (findAlias(alias)) return kMediaDuplicateAlias;
    const std::string path = base::resolveExisting(element.text);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // A bare word names a kind of device; we only play files.
        const bool looksLikeFile = element.quoted || element.text.find_first_of("./\\") != std::string::npos;
        // For example, cdaudio gives invalid device name, while a missing "x.wav" gives file not
        // found.
        return looksLikeFile ? kMediaFileNotFound : kMediaInvalidDeviceName;
    }
    const platform::MediaSettings settings = engineSettings();
    // MIDI files need the mixer, which is absent without audio output.
    if (platform::isMidiFileName(path) && !settings.mixer) return kMediaHardware;
    auto medium = platform::openMedium(path, settings, {});
    if (!medium) return kMediaInvalidFile;
    auto a = std::make_unique<Alias>();
    a->name = alias;
    a->deviceId = media().nextDeviceId++;
    a->medium = std::move(*medium);
    // The reply is the new device number, the one that later notices carry.
    reply = std::to_string(a->deviceId);
    media().aliases.push_back(std::move(a));
    // Registered on each successful open; resetMedia takes it away.
    setMediaPoll(pollMedia);
    return kMediaOk;
}

int commandPlay(Alias& a, const Words& w, bool resume) {
    bool notify = false, wait = false;
    std::optional<int64_t> from;
    // With resume, "from" is not taken and counts as an unknown keyword; "to" is refused as
    // unsupported.
    for (size_t i = 2; i < w.size(); ++i) {
        if (is(w[i], "notify")) {
            notify = true;
        } else if (is(w[i], "wait")) {
            wait = true;
        } else if (is(w[i], "from") && !resume) {
            if (i + 1 >= w.size()) return kMediaMissingParameter;
            from = numberOf(w[++i]);
            if (!from) return kMediaBadInteger;
        } else if (is(w[i], "to")) {
            return kMediaUnsupportedFunction;
        } else {
            return kMediaUnrecognizedKeyword;
        }
    }
    // A bad position fails before anything else changes.
    if (from && !a.medium->seekMs(*from)) return kMediaOutOfRange;
    tellEnd(a, kNoticeSuperseded);
    if (!a.medium->play()) return kMediaHardware;
    // notify is set only after play succeeded; tellEnd has already cleared it, so a failed play
    // leaves no pending notice.
    a.notify = notify;
    sendFramesToWindow(a);
    if (wait) {
        // A key ends the wait (the medium plays on), so no file can hold the program.
        const int id = a.deviceId;
        while (!keyPressed()) {
            Alias* still = nullptr;
            for (auto& p : media().aliases)
                if (p->deviceId == id) still = p.get();
            if (!still || !still->medium->playing()) break;
            delayMs(10);
        }
    }
    return kMediaOk;
}

int commandStatus(Alias& a, const Words& w, std::string& reply) {
    // The items are mode, length and position in milliseconds, ready (always true) and time format
    // (always milliseconds).
    if (w.size() < 3) return kMediaMissingParameter;
    const Word& item = w[2];
    if (is(item, "mode"))
        reply = a.medium->playing() ? "playing" : "stopped";
    else if (is(item, "length"))
        reply = std::to_string(a.medium->lengthMs());
    else if (is(item, "position"))
        reply = std::to_string(a.medium->positionMs());
    else if (is(item, "ready"))
        reply = "true";
    else if (is(item, "time") && w.size() > 3 && is(w[3], "format"))
        reply = "milliseconds";
    else
        return kMediaUnrecognizedKeyword;
    return kMediaOk;
}

int commandSeek(Alias& a, const Words& w) {
    // The syntax is seek <alias> to start|end|<ms>.
    if (w.size() < 4 || !is(w[2], "to")) return kMediaMissingParameter;
    int64_t ms = 0;
    if (is(w[3], "start")) {
        ms = 0;
    } else if (is(w[3], "end")) {
        ms = a.medium->lengthMs();
    } else if (auto n = numberOf(w[3])) {
        ms = *n;
    } else {
        return kMediaBadInteger;
    }
    // Seeking stops the medium, as it always has.
    if (a.medium->playing()) stopAlias(a);
    // The stop comes first, so a notify play is told aborted even when the seek then fails as out
    // of range.
    return a.medium->seekMs(ms) ? kMediaOk : kMediaOutOfRange;
}

int commandWindow(const Words& w) {
    // Only "default" or the console's own number are accepted; any other number gives no window. A
    // three-word command gives unrecognized keyword.
    if (w.size() < 4 || !is(w[2], "handle")) return w.size() < 3 ? kMediaMissingParameter : kMediaUnrecognizedKeyword;
    if (is(w[3], "default")) return kMediaOk;
    auto handle = numberOf(w[3]);
    if (!handle) return kMediaBadInteger;
    return *handle == kConsoleWindowHandle ? kMediaOk : kMediaNoWindow;
}

int commandPut(Alias& a, const Words& w) {
    // "put <alias> destination" resets the place to the whole window, while "put <alias>
    // destination at x y w h" needs exactly eight words.
    if (w.size() < 3) return kMediaMissingParameter;
    if (!is(w[2], "destination")) return is(w[2], "window") ? kMediaUnsupportedFunction : kMediaUnrecognizedKeyword;
    if (w.size() == 3) {
        a.destX = a.destY = a.destW = a.destH = 0;
    } else {
        if (!is(w[3], "at") || w.size() != 8) return kMediaMissingParameter;
        int64_t v[4];
        for (int i = 0; i < 4; ++i) {
            auto n = numberOf(w[4 + i]);
            if (!n) return kMediaBadInteger;
            v[i] = *n;
        }
        // x and y must be at least 0, and the width and height must lie in 1..kMaxPictureSide.
        if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0 || v[2] > platform::kMaxPictureSide ||
            v[3] > platform::kMaxPictureSide)
            return kMediaOutOfRange;
        a.destX = static_cast<int>(v[0]), a.destY = static_cast<int>(v[1]);
        a.destW = static_cast<int>(v[2]), a.destH = static_cast<int>(v[3]);
    }
    // A stopped medium takes the new place at its next play.
    if (a.medium->playing()) sendFramesToWindow(a);
    return kMediaOk;
}

int commandSet(const Words& w) {
    // Only a millisecond time format is accepted, and it changes nothing because every time here
    // is in milliseconds.
    if (w.size() >= 5 && is(w[2], "time") && is(w[3], "format") && (is(w[4], "milliseconds") || is(w[4], "ms")))
        return kMediaOk;
    return w.size() < 3 ? kMediaMissingParameter : kMediaUnsupportedFunction;
}

int runCommand(const Words& w, std::string& reply) {
    if (w.empty()) return kMediaMissingCommandString;
    const Word& verb = w[0];
    if (is(verb, "open")) return commandOpen(w, reply);
    // "close all" needs no alias, so it is handled before the lookup; the aliases close from the
    // back.
    if (is(verb, "close") && w.size() >= 2 && is(w[1], "all")) {
        while (!media().aliases.empty()) closeAlias(*media().aliases.back());
        return kMediaOk;
    }
    static constexpr std::string_view kOnAlias[] = {"play", "stop", "pause", "resume", "close",
                                                    "status", "seek", "window", "put", "set"};
    // Unknown verbs are reported before any alias lookup.
    if (std::none_of(std::begin(kOnAlias), std::end(kOnAlias), [&](std::string_view k) { return is(verb, k); }))
        return kMediaUnrecognizedCommand;
    if (w.size() < 2) return kMediaMissingParameter;
    Alias* a = findAlias(w[1].text);
    if (!a && is(verb, "play")) {
        // "play <file>" opens the file under its own name and closes it at its end.
        std::error_code ec;
        // A missing file here is reported as invalid device name, not as file not found.
        if (!std::filesystem::is_regular_file(base::resolveExisting(w[1].text), ec)) return kMediaInvalidDeviceName;
        std::string ignored;
        // The second word keeps its quoted flag, so commandOpen judges it the same way, and the
        // alias becomes the file's text.
        if (int code = commandOpen({{"open"}, w[1]}, ignored)) return code;
        a = findAlias(w[1].text);
        a->autoClose = true;
    }
    if (!a) return kMediaInvalidDeviceName;
    if (is(verb, "play")) return commandPlay(*a, w, false);
    if (is(verb, "resume")) return commandPlay(*a, w, true);
    if (is(verb, "stop") || is(verb, "pause")) {
        stopAlias(*a);
        return kMediaOk;
    }
    if (is(verb, "close")) {
        closeAlias(*a);
        return kMediaOk;
    }
    if (is(verb, "status")) return commandStatus(*a, w, reply);
    if (is(verb, "seek")) return commandSeek(*a, w);
    if (is(verb, "window")) return commandWindow(w);
    if (is(verb, "put")) return commandPut(*a, w);
    // Only "set" is left at this point.
    return commandSet(w);
}

// --- MIDI ----------------------------------------------------------------------------------------

void sendMidi(uint32_t packed) {
    // Without an open device the message is dropped.
    if (media().midi) media().midi->send(packed);
}

// The packed short messages of a device: status in the low byte.
void noteMessage(int octave, int semitone, uint32_t statusBase) {
    // The status byte is statusBase + channel: note on uses 0x8F, so channel 1 gives 0x90, and
    // note off uses 0x7F, giving 0x80. The note number goes in the second byte and the velocity in
    // the third; a −1 note sends nothing.
    const int note = midiNoteNumber(octave, semitone);
    if (note < 0) return;
    const MediaState& m = media();
    sendMidi((statusBase + m.channel) | (static_cast<uint32_t>(note) << 8) |
             (static_cast<uint32_t>(m.velocity) << 16));
}

}  // namespace

// engineSettings reads this at each open and at midiOpen, so it affects only media and devices
// opened afterwards.
void configureMedia(MediaSetup setup) { media().setup = setup; }

int sendMediaCommand(std::string_view command, std::string& reply) {
    // The command is recorded before it runs, so failing commands also reach the transcript.
    reply.clear();
    base::transcript::record("MEDIA", transcriptText(command));
    const int code = runCommand(splitWords(command), reply);
    if (reply.size() > kReplyCapacity) reply.resize(kReplyCapacity);
    return code;
}

std::string mediaErrorText(int code) {
    switch (code) {
        // Codes without a text of their own, kMediaInvalidDeviceId among them, get the default
        // text with the number.
        case kMediaOk: return {};
        case kMediaInvalidDeviceName: return base::cp1252("O dispositivo não está aberto ou não é reconhecido.");
        case kMediaUnrecognizedCommand: return base::cp1252("Comando de mídia desconhecido.");
        case kMediaUnrecognizedKeyword: return base::cp1252("Parâmetro desconhecido no comando de mídia.");
        case kMediaMissingParameter: return base::cp1252("Falta um parâmetro no comando de mídia.");
        case kMediaMissingCommandString: return base::cp1252("Comando de mídia vazio.");
        case kMediaBadInteger: return base::cp1252("Esperava um número no comando de mídia.");
        case kMediaFileNotFound: return base::cp1252("Arquivo de mídia não encontrado.");
        case kMediaInvalidFile: return base::cp1252("Arquivo de mídia inválido ou de formato desconhecido.");
        case kMediaDuplicateAlias: return base::cp1252("Este apelido já está em uso.");
        case kMediaHardware: return base::cp1252("O dispositivo de som não está disponível.");
        case kMediaOutOfRange: return base::cp1252("Valor fora dos limites.");
        case kMediaUnsupportedFunction: return base::cp1252("Função de mídia não disponível.");
        case kMediaNoWindow: return base::cp1252("Janela inválida para o vídeo.");
        default: return base::cp1252("Erro no comando de mídia ") + std::to_string(code) + ".";
    }
}

std::string mediaMode(std::string_view alias) {
    // Nothing is recorded here, unlike sendMediaCommand.
    const Alias* a = findAlias(alias);
    if (!a) return {};
    return a->medium->playing() ? "playing" : "stopped";
}

int mediaDeviceId(std::string_view alias) {
    const Alias* a = findAlias(alias);
    return a ? a->deviceId : 0;
}

int64_t mediaWindowHandle() { return kConsoleWindowHandle; }

void resetMedia() {
    MediaState& m = media();
    while (!m.aliases.empty()) {
        Alias& a = *m.aliases.back();
        // notify is cleared first, so closing posts no aborted notices.
        a.notify = false;
        closeAlias(a);
    }
    m.filmsShowing = 0;
    midiClose();
    // Removes the poll hook that open registered.
    setMediaPoll({});
}

bool midiOpen(int device) {
    // Only 0 and −1 are accepted; opening again replaces a device that is already open.
    if (device != 0 && device != -1) return false;
    MediaState& m = media();
    m.midi = platform::MidiOutput::open(engineSettings());
    if (!m.midi) return false;
    m.velocity = 100;
    // The channel is set before the instrument, so instrument 0 goes to channel 1.
    m.channel = 1;
    midiSetInstrument(0);
    return true;
}

void midiClose() { media().midi.reset(); }

bool midiIsOpen() { return media().midi != nullptr; }

void midiSetChannel(int channel) { media().channel = std::clamp(channel, 1, 16); }

void midiSetVelocity(int velocity) { media().velocity = std::clamp(velocity, 0, 127); }

// A program change: 0xBF + channel gives 0xC0 for channel 1, and instrument 130 is sent as 2.
void midiSetInstrument(int instrument) {
    // The data byte keeps seven bits, as every device reads it.
    sendMidi((0xBFu + media().channel) | ((static_cast<uint32_t>(instrument) & 0x7F) << 8));
}

void midiSetVolume(int volume) {
    // A control change, 0xAF + channel, which is 0xB0 for channel 1, on controller 7.
    sendMidi((0xAFu + media().channel) | (7u << 8) | (static_cast<uint32_t>(std::clamp(volume, 0, 127)) << 16));
}

int midiNoteNumber(int octave, int semitone) {
    // int64_t keeps huge octaves from overflowing. Octave 4 with semitone 0 gives 60, and octave 7
    // gives 12 × 8 − 1 = 95 whatever the semitone. Octave −1 gives −1, so no note.
    const int64_t note = 12 * (int64_t{octave} + 1) + (octave >= 0 && octave <= 6 ? semitone : -1);
    return note >= 0 && note <= 127 ? static_cast<int>(note) : -1;
}

void midiNoteOn(int octave, int semitone) { noteMessage(octave, semitone, 0x8F); }

void midiNoteOff(int octave, int semitone) { noteMessage(octave, semitone, 0x7F); }

void playNote(int octave, int semitone, int ms) {
    midiNoteOn(octave, semitone);
    // Waits in pieces of at most 65535 ms: 100000 becomes 65535 and then 34465, and a negative
    // time waits nothing.
    for (int left = std::max(ms, 0); left > 0; left -= 65535) delayMs(std::min(left, 65535));
    midiNoteOff(octave, semitone);
}

}  // namespace console
