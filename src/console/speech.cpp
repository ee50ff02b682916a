/*
 * Speaks text, characters, numbers, dates and times through a native synthesizer, an optional
 * external speech service, or wave recordings looked up by name. All state sits in one SpeechState
 * reached through speech(). speechInit reads the settings and starts the engines, speechShutdown
 * stops them, and changeSpeedLevel does both to restart at a new level. speakText hands text to
 * the external service when it is active; otherwise speakNative splits the text into letter runs,
 * digit runs and single characters, each sent to the synthesizer or to recordings.
 */
#include "console/speech.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/transcript.h"
#include "console/config.h"
#include "console/console.h"
#include "console/magnifier.h"
#include "console/number_words.h"
#include "console/video_settings.h"
#include "console/wave_player.h"
#include "platform/process.h"

namespace console {

namespace {

// Upper bound on the PCM bytes speakWords gathers before playing them as one piece.
constexpr size_t kWordBufferBytes = 30000;
// Longest run of phrase characters given to the synthesizer at once; longer text is said in
// several runs.
constexpr size_t kMaxRun = 999;
// Rate used to play the gathered word recordings, which are played as 8-bit mono.
constexpr int kWordRate = 11025;

// One record for the whole speech layer; resetSpeech closes both engines and then replaces the
// record with a default one.
struct SpeechState {
    SpeechSetup setup;
    std::unique_ptr<platform::NativeSpeechEngine> native;
    std::unique_ptr<platform::ExternalSpeechEngine> external;
    bool externalActive = false;
    int externalType = 5;
    // Set when speakText passes text to the external service. waitExternalSpeech waits and clears
    // it, so recordings do not start over that speech.
    bool handedToExternal = false;
    // Set by stopSpeech and cleared when speakNative starts. Both speakNative's loop and the
    // synthesizer's sample callback stop when it is set.
    bool stopFlag = false;
    int level = 3;
    platform::NativeVoiceSettings voice;
    // Pause lengths in milliseconds; applySpeedLevel replaces them with the settings for the
    // current level.
    int pauseAfterPeriod = 250;
    int pauseAfterComma = 150;
    int pauseAfterColon = 200;
    std::string programDir;  // system paths, each with a trailing '/'
    std::string lettersDir;
    bool typingEcho = true;
    bool optionEcho = true;
};

SpeechState& speech() {
    static SpeechState state;
    return state;
}

// An empty path stays empty rather than becoming "/".
std::string withSlash(std::string path) {
    if (!path.empty() && !path.ends_with('/')) path += '/';
    return path;
}

// The recordings installed with the program.
std::string defaultLettersDirectory() { return withSlash(base::joinPath(base::shareDirectory(), "som/letras")); }

// A blank, an ASCII letter, or any byte from 128 up; such bytes form runs given to the synthesizer
// whole.
bool isPhraseChar(unsigned char c) {
    return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}
bool isLetterOrHigh(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Any pending key stops what is being said; the key stays for whoever reads next.
bool keyPending() { return keyPressed(); }

bool silent() { return speech().setup.silent; }

// Hands one run of words to the native synthesizer; its sound goes through the wave player.
void speakRun(std::string_view run) {
    SpeechState& s = speech();
    std::string_view words = base::trimBlanks(run);
    if (words.empty()) return;
    base::transcript::record("SPEAK", words);
    // The run reaches the transcript even when no native engine exists.
    if (!s.native) return;
    // Returning false stops the synthesizer: on stopFlag, or when wave playback may be interrupted
    // and a key is waiting. The samples are 16-bit mono, so count samples are count * 2 bytes.
    s.native->speak(words, [&](const int16_t* samples, size_t count, int rate) {
        if (s.stopFlag || (waveInterrupt() && keyPending())) return false;
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(samples), count * 2);
        return playPcm(bytes, rate, 1, 16) == 0 && !s.stopFlag;
    });
}

// A recording that is missing is said by the synthesizer instead: never silence.
void speakInstead(std::string_view text) { speakRun(text); }

std::string soundPath(std::string_view name) {
    SpeechState& s = speech();
    // Names starting with "_" come from the letters folder and all others from the program's
    // folder; "_zero" resolves to lettersDir + "_zero.wav".
    const std::string folder = name.starts_with('_') ? s.lettersDir : s.programDir;
    return base::resolveExisting(base::fromSystemPath(folder) + std::string(name) + ".wav");
}

// Punctuation: its sound, then the pause that goes with it.
void punctuation(char c, char next) {
    SpeechState& s = speech();
    // A waiting key skips both the sound and its pause; otherwise earlier sound finishes first.
    if (keyPending()) return;
    waitWhileSpeaking();
    speakChar(static_cast<uint8_t>(c));
    // Comma, hyphen and period pause only when a blank follows, so "a,b" gets no comma pause.
    // Parentheses, colon and semicolon always pause.
    if ((c == ',' || c == '-') && next == ' ') pauseMs(s.pauseAfterComma);
    else if (c == '.' && next == ' ') pauseMs(s.pauseAfterPeriod);
    else if (c == '(' || c == ')' || c == ':' || c == ';') pauseMs(s.pauseAfterColon);
}

void speakNative(std::string text) {
    SpeechState& s = speech();
    // The added blank lets the run scans and the lookahead at(pos + 1) end on a blank at the end
    // of the text.
    text += ' ';
    s.stopFlag = false;
    size_t pos = 0;
    unsigned char repeated = 0;
    int repeats = 0;
    auto at = [&](size_t i) -> unsigned char { return i < text.size() ? static_cast<unsigned char>(text[i]) : ' '; };
    while (!s.stopFlag && pos < text.size()) {
        if (keyPending()) {
            stopSpeech();
            return;
        }
        // Each leading zero is its own "_zero" recording. "007" gives two zeros, then "7" is said
        // as "sete".
        if (text[pos] == '0') {
            repeats = 0;
            while (pos < text.size() && text[pos] == '0' && !s.stopFlag) {
                playSoundFile("_zero");
                ++pos;
            }
            continue;
        }
        unsigned char c = at(pos);
        if (c >= '1' && c <= '9') {
            repeats = 0;
            size_t end = pos;
            while (end < text.size() && (isDigit(at(end)) || at(end) == '-')) ++end;
            std::string run = text.substr(pos, end - pos);
            pos = end;
            // Runs containing a hyphen, or of seven or more digits, are spelled. "123456" is said
            // as "cento e vinte e tres mil e quatrocentos e cinquenta e seis"; "1234567" and
            // "12-34" are spelled out.
            if (run.find('-') != std::string::npos || run.size() >= 7)
                spellText(run);
            else
                speakWords(numberToWords(std::stoll(run)), false);
            continue;
        }
        if (isPhraseChar(c)) {
            repeats = 0;
            size_t end = pos;
            while (end < text.size() && end - pos < kMaxRun && isPhraseChar(at(end))) ++end;
            std::string run = text.substr(pos, end - pos);
            pos = end;
            // "WWW" on its own is spelled letter by letter rather than read as a word.
            if (base::upperCaseText(base::trimBlanks(run)) == "WWW")
                spellText(base::trimBlanks(run));
            else
                speakRun(run);
            // Hyphenated words are one phrase: guarda-chuva.
            if (at(pos) == '-' && pos + 1 < text.size() && isLetterOrHigh(at(pos + 1))) ++pos;
            continue;
        }
        // One character; the fifth of a row and the ones after it are a click and a blank.
        if (c == repeated) {
            ++repeats;
        } else {
            repeated = c;
            repeats = 1;
        }
        unsigned char effective = c;
        if (repeats >= 5) {
            playClick();
            effective = ' ';
        }
        std::string_view rest = std::string_view(text).substr(pos);
        if (c == '-') {
            // The character after the hyphen is examined only when at least three bytes remain
            // from pos. A hyphen before a blank or another hyphen is punctuation with its pause,
            // and "-5" plays "_MENOS" before the number.
            unsigned char next = rest.size() < 3 ? ' ' : at(pos + 1);
            if (next == ' ' || next == '-') punctuation('-', static_cast<char>(at(pos + 1)));
            else if (isDigit(next)) playSoundFile("_MENOS");
            else speakChar('-');
        } else if (effective != ' ' && rest.starts_with("://")) {
            speakChar(':');
        } else if (effective != ' ' && std::string_view("(),.:;").find(static_cast<char>(effective)) != std::string_view::npos) {
            // The effective byte is used, so a fifth repeated comma clicks instead of pausing.
            punctuation(static_cast<char>(effective), static_cast<char>(at(pos + 1)));
        } else if (effective == '\t') {
            // A tab plays the "_FON9" recording, as in spellText.
            playSoundFile("_FON9");
        } else if (effective == ' ' || effective == '\r' || effective == '\n') {
            // blanks and line breaks are silent
        } else if (!keyPending()) {
            // A key that arrived in the meantime silences this character; the next pass of the
            // loop then stops all speech.
            speakChar(effective);
        }
        ++pos;
    }
    // Waits for the last sound to finish before returning.
    waitWhileSpeaking();
}

int parseOrDefault(std::string_view text, int fallback) {
    text = base::trimBlanks(text);
    int value;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be a number, so "12ms" or an empty setting gives the fallback.
    return (ec == std::errc() && p == text.data() + text.size() && !text.empty()) ? value : fallback;
}

}  // namespace

void configureSpeech(SpeechSetup setup) { speech().setup = std::move(setup); }

// Both engines are closed first; the assignment then restores every default, the setup included.
void resetSpeech() {
    SpeechState& s = speech();
    if (s.native) s.native->close();
    if (s.external) s.external->close();
    s = SpeechState{};
}

void speechStartup() {
    SpeechState& s = speech();
    s.typingEcho = settingIsYes(readConfigOrDefault("OUVIRA", "FALANDO", "Sim"));
    s.optionEcho = settingIsYes(readConfigOrDefault("OUVIRA", "ECOAROPCAO", "Sim"));
    // The value is read but not kept.
    readConfigOrDefault("OUVIRA", "FALARTUDO", "Sim");  // read as always; it changes nothing
    s.externalType = 5;
    clickSound();
}

// Setting keys are a base name plus the level, so level 3 reads "DIFONES3", "PAUSAPONTO3" and so
// on. The voice name is cut to 8 characters, and the native engine gets the parameters only when
// it exists.
void applySpeedLevel(int level) {
    SpeechState& s = speech();
    const std::string n = std::to_string(level);
    auto key = [&](std::string_view base) { return readConfig("SINTETIZADOR", std::string(base) + n); };
    s.voice.voice = key("DIFONES").substr(0, 8);
    s.voice.speedLevel = level;
    s.voice.corteFon = parseSettingNumber(key("CORTEFON"));
    s.voice.sobraFon = parseSettingNumber(key("SOBRAFON"));
    s.voice.interPal = parseSettingNumber(key("INTERPAL"));
    setSpeechCutting(settingIsYes(key("CORTAFALA")));
    setFastPlayback(settingIsYes(key("RAPIDINHO")));
    s.pauseAfterPeriod = parseOrDefault(key("PAUSAPONTO"), 250);
    s.pauseAfterComma = parseOrDefault(key("PAUSAVIRG"), 150);
    s.pauseAfterColon = parseOrDefault(key("PAUSADOISPONTOS"), 200);
    if (s.native) s.native->setParameters(s.voice);
}

void speechInit(int level, std::string_view programSoundDirectory) {
    SpeechState& s = speech();
    loadMagnifierSettings();
    applyLegacySetting();
    // A level of 0 or below is read from the settings; anything outside 1..5 becomes 3.
    if (level <= 0) level = parseSettingNumber(readConfig("TRADUTOR", "VELOCIDADE"));
    if (level < 1 || level > 5) level = 3;
    s.level = level;
    applySpeedLevel(level);

    // Without a makeNative factory a silent engine is used, so later calls always have an engine.
    s.native = s.setup.makeNative ? s.setup.makeNative() : platform::makeSilentEngine();
    if (int error = s.native->start(s.voice); error != 0) {
        write(base::cp1252("Erro de inicialização: ") + std::to_string(error) + "\r\n");
        write("Banco de dados de voz: " + s.voice.voice + "\r\n");
        s.native->close();
        s.native.reset();
        // After a failed start the message stays on screen until Enter (byte 13) is read, and then
        // the program ends.
        while (readChar() != 13) {
        }
        endProgram(0);
        return;
    }

    s.programDir = withSlash(std::string(programSoundDirectory));
    std::string letters = readConfig("TRADUTOR", "DIRLETRAS");
    s.lettersDir = letters.empty() ? defaultLettersDirectory() : withSlash(base::toSystemPath(letters));
    // Applied again now that the native engine has started, so it receives the parameters.
    applySpeedLevel(level);

    const std::string sapi = readConfig("TRADUTOR", "SAPI");
    // An external service is wanted when the setup says Always, or says FromSettings and the
    // "SAPI" setting is non-empty and does not start with "N" or "n".
    bool wanted = s.setup.external == SpeechSetup::External::Always ||
                  (s.setup.external == SpeechSetup::External::FromSettings && !sapi.empty() &&
                   base::upperCaseByte(static_cast<unsigned char>(sapi[0])) != 'N');
    s.externalActive = false;
    if (wanted && s.setup.makeExternal) {
        s.external = s.setup.makeExternal();
        int type = parseSettingNumber(readConfig("SERVFALA", "TIPOSAPI"));
        int speed = parseSettingNumber(readConfig("SERVFALA", "VELOCIDADE"));
        // A speed above 10 becomes 0 unless the type is 4.
        if (speed > 10 && type != 4) speed = 0;
        // A type of 0 becomes 5, the same as the default.
        s.externalType = type == 0 ? 5 : type;
        s.externalActive = s.external && s.external->start(parseSettingNumber(readConfig("SERVFALA", "VOZ")),
                                                           speed, parseSettingNumber(readConfig("SERVFALA", "TOM")),
                                                           s.externalType);
        if (s.externalActive) {
            // The service may still be saying something from before: let it finish.
            while (s.external->isSpeaking()) delayMs(50);
        }
    }
}

void speechShutdown() {
    SpeechState& s = speech();
    waitWhileSpeaking();
    stopSpeech();
    if (s.external) s.external->close();
    s.external.reset();
    s.externalActive = false;
    if (s.native) s.native->close();
    s.native.reset();
}

void changeSpeedLevel(int level) {
    // The program sound folder is carried over to the restart; only the level changes.
    std::string dir = speech().programDir;
    speechShutdown();
    speechInit(level, dir);
}

int speedLevel() { return speech().level; }

void speakText(std::string_view text) {
    SpeechState& s = speech();
    // "SAY" is recorded even when silent; "SPEAK" is recorded only for text actually passed to an
    // engine.
    base::transcript::record("SAY", text);
    if (silent()) return;
    if (s.externalActive) {
        waitWhileSpeaking();
        // With the external service, a waiting key drops the whole text rather than stopping it
        // partway.
        if (keyPending()) return;
        base::transcript::record("SPEAK", text);
        s.external->speak(text);
        s.handedToExternal = true;
        return;
    }
    speakNative(std::string(text));
}

void speakAndWrite(std::string_view text) {
    write(text);
    speakText(text);
}

void speakLine(std::string_view text) {
    speakAndWrite(text);
    write("\r\n");
}

void writeNumberSpoken(int64_t value) { speakAndWrite(std::to_string(value)); }

bool isSpeaking() {
    SpeechState& s = speech();
    // A waiting key stops all speech and reports quiet, so waitWhileSpeaking returns as soon as a
    // key is pressed.
    if (keyPending()) {
        stopSpeech();
        return false;
    }
    if (wavePlayerBusy()) return true;
    return s.externalActive && s.external->isSpeaking();
}

void waitWhileSpeaking() {
    while (isSpeaking()) delayMs(10);
}

void stopSpeech() {
    SpeechState& s = speech();
    resetWaveOutput();
    s.stopFlag = true;
    // With type 3 the external stop is sent even when the service reports it is not speaking.
    if (s.externalActive && (s.external->isSpeaking() || s.externalType == 3)) s.external->stop();
}

void waitExternalSpeech() {
    SpeechState& s = speech();
    if (!s.handedToExternal) return;
    waitWhileSpeaking();
    s.handedToExternal = false;
}

void speakChar(uint8_t byte) {
    // Control bytes 1..11 and 13..31 say nothing. Byte 65 plays "_65", a missing recording falls
    // back to "_unknown", and failing that the synthesizer says the byte.
    if (silent() || (byte >= 1 && byte <= 11) || (byte >= 13 && byte <= 31)) return;
    waitExternalSpeech();
    std::string path = soundPath("_" + std::to_string(byte));
    if (!base::fileExists(path)) path = soundPath("_unknown");
    if (!base::fileExists(path) || playWaveFile(path) != 0) speakInstead(std::string(1, static_cast<char>(byte)));
}

void spellText(std::string_view text) {
    if (silent()) return;
    for (char c : text) {
        if (keyPending()) return;
        if (c == '\t') playSoundFile("_FON9");
        else speakChar(static_cast<uint8_t>(c));
    }
}

void playSoundFile(std::string_view name) {
    if (name.empty() || silent()) return;
    waitExternalSpeech();
    std::string path = soundPath(name);
    if (!base::fileExists(path) || playWaveFile(path) != 0)
        speakInstead(name.starts_with('_') ? name.substr(1) : name);
}

bool soundFileExists(std::string_view name) { return !name.empty() && base::fileExists(soundPath(name)); }

void speakWords(std::string_view words, bool feminine) {
    if (silent()) return;
    waitExternalSpeech();
    // Word recordings are joined into one buffer and played as 11025 Hz 8-bit mono, skipping each
    // file's 44-byte canonical wave header. A missing or header-only file first plays what has
    // been gathered, then the synthesizer says the word.
    std::vector<uint8_t> gathered;
    gathered.reserve(kWordBufferBytes);
    auto flush = [&] {
        if (gathered.empty()) return;
        playPcm(gathered, kWordRate, 1, 8);
        waitWhilePlaying();
        gathered.clear();
    };
    for (const std::string& name : wordRecordingNames(words, feminine)) {
        if (keyPending()) return;
        auto bytes = base::readFileBytes(soundPath(name));
        if (!bytes || bytes->size() <= 44) {
            flush();
            speakInstead(name.substr(1));
            continue;
        }
        base::transcript::record("SOUND", name);
        const size_t size = bytes->size() - 44;
        if (gathered.size() + size > kWordBufferBytes) flush();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes->data()) + 44;
        // A single recording longer than the buffer is cut to kWordBufferBytes.
        gathered.insert(gathered.end(), data, data + std::min(size, kWordBufferBytes));
    }
    flush();
}

uint8_t readCharSpoken() {
    uint8_t b = readChar();
    stopSpeech();
    speakChar(b);
    return b;
}

KeyRead readKey() {
    SpeechState& s = speech();
    for (;;) {
        waitWhileSpeaking();
        KeyRead k;
        k.character = readChar();
        // Bytes 222 and 223 are dropped and the next key is read.
        if (k.character == 222 || k.character == 223) continue;
        if (k.character == 0) {
            k.extended = readChar();
            // After extended codes 16, 17 and 18 a further byte is read into character.
            if (k.extended == 16 || k.extended == 17 || k.extended == 18) k.character = readChar();
        }
        if (k.character == 0 && k.extended == 66) {  // F8: the time, and keep waiting
            sayTime();
            continue;
        }
        // Printable keys are written, and spoken when option echo is on.
        if (k.character >= 32) {
            write(std::string(1, static_cast<char>(k.character)));
            if (s.optionEcho) speakChar(k.character);
        }
        return k;
    }
}

void sayTime() {
    std::tm now = base::clock().localTime();
    // Hours use feminine words: 21:05 gives "vinte e uma", "horas", "cinco", "minutos". Hours 0
    // and 1 take "_hora", and whole hours say no minutes.
    speakWords(numberToWords(now.tm_hour), true);
    playSoundFile(now.tm_hour < 2 ? "_hora" : "_horas");
    if (now.tm_min != 0) {
        speakWords(numberToWords(now.tm_min), false);
        playSoundFile(now.tm_min < 2 ? "_minuto" : "_minutos");
    }
}

void sayDate() {
    static const char* const kWeekdays[] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
    static const char* const kMonths[] = {"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho",
                                          "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
    std::tm now = base::clock().localTime();
    playSoundFile(std::string("_") + kWeekdays[now.tm_wday]);
    // Day 1 plays "_primeir"; other days are said as numbers.
    if (now.tm_mday == 1) playSoundFile("_primeir");
    else speakWords(numberToWords(now.tm_mday), false);
    playSoundFile("_de");
    // Month recordings use the first seven letters, so "Fevereiro" plays "_Feverei".
    playSoundFile("_" + std::string(kMonths[now.tm_mon]).substr(0, 7));
    playSoundFile("_de");
    const int year = now.tm_year + 1900;
    // Years from 2000 say "dois mil", adding "_e" when above 2000. A year's last two digits follow
    // unless they are 00.
    if (year >= 2000) {
        speakWords(numberToWords(2000), false);
        if (year > 2000) playSoundFile("_e");
    }
    if (year % 100 != 0) speakWords(numberToWords(year % 100), false);
}

void dialTones(std::string_view text) {
    if (silent()) return;  // the tones are recordings of the speech layer, with its pauses
    // Fast playback is turned off during the tones and put back afterwards.
    const bool fast = fastPlayback();
    setFastPlayback(false);
    for (char raw : text) {
        unsigned char c = base::upperCaseByte(static_cast<unsigned char>(raw));
        if (isDigit(c) || c == '#' || c == '*') {
            // "*" plays "dtmf_X". A comma waits one second, and any other character is skipped.
            const std::string name = std::string("dtmf_") + static_cast<char>(c == '*' ? 'X' : c);
            const std::string path = base::resolveExisting(base::fromSystemPath(speech().lettersDir) + name + ".wav");
            if (playWaveFile(path) != 0) speakInstead(std::string(1, static_cast<char>(c)));
            waitWhilePlaying();
            delayMs(100);
        } else if (c == ',') {
            delayMs(1000);
        }
    }
    setFastPlayback(fast);
}

void sayPowerStatus() {
    int capacity = -1;
    bool batteryDischarging = false;
    std::optional<bool> mainsOnline;
    const std::string root = "/sys/class/power_supply";
    for (const std::string& name : base::listDirectory(root)) {
        const std::string dir = base::joinPath(root, name);
        std::string type(base::trimBlanks(base::readFileBytes(base::joinPath(dir, "type")).value_or("")));
        // Only the first battery is read. Mains counts as online when any mains supply reports 1.
        if (type == "Battery" && capacity < 0) {
            capacity = parseSettingNumber(base::readFileBytes(base::joinPath(dir, "capacity")).value_or("-1"));
            batteryDischarging =
                base::trimBlanks(base::readFileBytes(base::joinPath(dir, "status")).value_or("")) == "Discharging";
        } else if (type == "Mains") {
            bool online = parseSettingNumber(base::readFileBytes(base::joinPath(dir, "online")).value_or("0")) == 1;
            mainsOnline = mainsOnline.value_or(false) || online;
        }
    }
    if (capacity < 0) {
        playSoundFile("_SEMBAT");
    } else {
        // The capacity is spoken as, for example, "80%"; with no battery, "_SEMBAT" plays instead.
        speakText(std::to_string(capacity) + "%");
    }
    // Without a mains supply to ask, a discharging battery tells the same.
    if (mainsOnline ? !*mainsOnline : (capacity >= 0 && batteryDischarging)) playSoundFile("_SEMENER");
}

void openDocument(std::string_view text) {
    std::vector<std::string> argv;
    const std::string upper = base::upperCaseText(text);
    if (upper.starts_with("HTTP://") || upper.starts_with("HTTPS://") || upper.starts_with("WWW.")) {
        // An address: the configured browser, or whatever the desktop opens addresses with.
        const std::string browser = readConfig("OUVIRA", "PROG.HTM");
        argv = {browser.empty() ? std::string("xdg-open") : base::toSystemPath(browser), base::toUtf8(text)};
    } else {
        const size_t dot = text.find('.');
        // The extension is up to three characters after the first dot, so "report.final.txt" gives
        // "FIN".
        const std::string ext =
            dot == std::string_view::npos ? std::string() : base::upperCaseText(text.substr(dot + 1, 3));
        const std::string file = base::resolveExisting(text);
        if (ext == "EXE" || ext == "COM") {
            argv = {file};  // a program: run as it is, from the current folder
        } else {
            // Other extensions look up "PROG." plus the extension, such as "PROG.TXT"; with no
            // entry, or no extension, xdg-open opens the file.
            const std::string program = ext.empty() ? std::string() : readConfig("OUVIRA", "PROG." + ext);
            argv = {program.empty() ? std::string("xdg-open") : base::toSystemPath(program), file};
        }
    }
    // Speech finishes before the launch and again after it.
    waitWhileSpeaking();
    platform::launchDetached(argv);
    waitWhileSpeaking();
}

bool typingEcho() { return speech().typingEcho; }
void setTypingEcho(bool on) { speech().typingEcho = on; }
bool optionEcho() { return speech().optionEcho; }
void setOptionEcho(bool on) { speech().optionEcho = on; }
std::string lettersDirectory() { return speech().lettersDir; }
std::string programSoundDirectory() { return speech().programDir; }

}  // namespace console
