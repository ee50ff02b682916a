#pragma once

// The speech layer between the screens and the synthesizers: how a text is spoken (numbers as
// words, words through the synthesizer, punctuation as sounds and pauses, characters as
// recorded letter sounds), recorded sounds, and the small spoken services (time, date, battery,
// dial tones, opening documents). Any pending key cuts speech short and stays in the queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speech_engine.h"

namespace console {

// Which synthesizers the program has. The external one (the desktop's speech service) is used
// when the settings ask for it (TRADUTOR / SAPI present and not "N") or when it is forced.
struct SpeechSetup {
    std::function<std::unique_ptr<platform::NativeSpeechEngine>()> makeNative;
    std::function<std::unique_ptr<platform::ExternalSpeechEngine>()> makeExternal;
    enum class External { FromSettings, Never, Always } external = External::FromSettings;
    // Silent speech: nothing is synthesized and none of the speech layer's recordings play
    // (letters, number words, named sounds, dial tones), so nothing ever waits for speech and
    // a batch run goes at the speed of its work. Each text is still noted in the transcript
    // (SAY). Beeps and clicks, which scripts and widgets sound on purpose, still play.
    bool silent = false;
};
void configureSpeech(SpeechSetup setup);

// Start of the program: the echo flags (FALANDO, ECOAROPCAO, FALARTUDO, written back when
// absent) and the engine type.
void speechStartup();
// Reads the settings, starts the synthesizers at `level` (0: from the settings) with the
// program's own sound folder (a system path). A synthesizer that cannot start shows why,
// waits for Enter and ends the program.
void speechInit(int level, std::string_view programSoundDirectory);
// Waits for speech to end, stops it and closes the synthesizers.
void speechShutdown();
// Ctrl+F4: a new speed level, everything else as it was.
void changeSpeedLevel(int level);
int speedLevel();
// Reads the settings of a speed level and hands them to the synthesizer and the player.
void applySpeedLevel(int level);

void speakText(std::string_view text);
void speakAndWrite(std::string_view text);
void speakLine(std::string_view text);
void writeNumberSpoken(int64_t value);
// False at once when a key is pending (and speech is stopped); otherwise whether anything is
// still being said or played.
bool isSpeaking();
void stopSpeech();
void waitExternalSpeech();
void waitWhileSpeaking();

void speakChar(uint8_t byte);
void spellText(std::string_view text);
// Named sounds: "_name" from the letters folder, other names from the program's folder.
void playSoundFile(std::string_view name);
bool soundFileExists(std::string_view name);
// The words (as numberToWords writes them) joined from their recordings into one sound.
void speakWords(std::string_view words, bool feminine);

uint8_t readCharSpoken();
struct KeyRead {
    uint8_t character = 0;
    uint8_t extended = 32;  // blank for plain keys; the code of an extended key
};
// Reads a key: F8 says the time and keeps waiting; printable keys are written and, with the
// option echo, spoken.
KeyRead readKey();

void sayTime();
void sayDate();
void dialTones(std::string_view text);
void sayPowerStatus();
void openDocument(std::string_view text);

bool typingEcho();
void setTypingEcho(bool on);
bool optionEcho();
void setOptionEcho(bool on);
// The letters folder (system path with a trailing '/') and the program's sound folder.
std::string lettersDirectory();
std::string programSoundDirectory();

// Forgets everything (tests).
void resetSpeech();

}  // namespace console
