#pragma once

// Media-control command strings, as games and scripts send them ("open \"f\" alias a",
// "play a notify", "status a mode", ...), played by the media engine; and the MIDI output
// device of the notes that scripts play. Each alias is independent of the others and of
// speech. Everything runs on the program's thread inside the console's waits: the end of a
// medium played with "notify" arrives through the console's media notify hook.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Error codes of command strings (0 is success); scripts may test the numbers.
enum MediaError : int {
    kMediaOk = 0,
    kMediaInvalidDeviceId = 257,
    kMediaUnrecognizedKeyword = 259,
    kMediaUnrecognizedCommand = 261,
    kMediaHardware = 262,
    kMediaInvalidDeviceName = 263,
    kMediaMissingCommandString = 267,
    kMediaBadInteger = 270,
    kMediaMissingParameter = 273,
    kMediaUnsupportedFunction = 274,
    kMediaFileNotFound = 275,
    kMediaOutOfRange = 282,
    kMediaDuplicateAlias = 289,
    kMediaInvalidFile = 296,
    kMediaNoWindow = 346,
};

// Notice flags handed to the media notify hook.
inline constexpr int kMediaNoticeSuccessful = 1;
inline constexpr int kMediaNoticeAborted = 4;

struct MediaSetup {
    // mpv plays into nothing: the program's own sound goes to a capture file or nowhere.
    bool silentAudio = false;
};
// Called by start-up with the sound output chosen. Under a virtual clock media are always
// silent and untimed, so that waits for them end as soon as they are decoded.
void configureMedia(MediaSetup setup);

// Sends one command string. `reply` receives its answer (at most 255 characters): the mode,
// length or position of "status", the device number of "open", empty otherwise. The
// transcript records the command as "MEDIA <command>".
int sendMediaCommand(std::string_view command, std::string& reply);
// "playing" or "stopped", or empty when the alias is not open; silent, for loops that watch
// a medium (their number of turns depends on the machine, and the transcript must not).
std::string mediaMode(std::string_view alias);
// What an error code means, for a person (code page 1252).
std::string mediaErrorText(int code);
// The device number behind an alias (the one its notices carry), or 0 when it is not open.
int mediaDeviceId(std::string_view alias);
// The number that stands for the console window in "window <alias> handle <n>".
int64_t mediaWindowHandle();
// Closes every alias and the MIDI device (program end, tests).
void resetMedia();

// --- MIDI notes ---
// Opens the MIDI output device (0, or -1 for the default one): velocity 100, channel 1,
// instrument 0. False when there is no such device or no synthesizer.
bool midiOpen(int device);
void midiClose();
bool midiIsOpen();
// Channel 1..16 and velocity 0..127 of the notes that follow.
void midiSetChannel(int channel);
void midiSetVelocity(int velocity);
void midiSetInstrument(int instrument);
// The channel's volume controller, 0..127.
void midiSetVolume(int volume);
// A note of an octave (scale) and semitone: 12 × (octave + 1) + semitone for octaves 0..6;
// outside those octaves the semitone counts as −1. A number outside 0..127 plays nothing.
void midiNoteOn(int octave, int semitone);
void midiNoteOff(int octave, int semitone);
// Note on, the console's delay of `ms`, note off.
void playNote(int octave, int semitone, int ms);
// The MIDI number of a note, or -1 when it has none.
int midiNoteNumber(int octave, int semitone);

}  // namespace console
