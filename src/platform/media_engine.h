#pragma once

// Sound and video files and MIDI notes. Sound and video play through libmpv with its own
// audio output; MIDI files and notes through FluidSynth with a General MIDI soundfont,
// rendered into the mixer's MIDI channel. Everything here is used from the program's thread;
// the libraries' own threads only call the wake function, and the work happens in poll().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/audio.h"
#include "platform/picture.h"

namespace platform {

struct MediaSettings {
    // mpv's output plays nothing (the program's sound goes to a capture file or nowhere).
    bool silentAudio = false;
    // Decoding runs as fast as it can: under a virtual clock a wait for a medium ends as soon
    // as the file is decoded.
    bool untimed = false;
    // MIDI renders into its Midi channel; without a mixer MIDI files do not open.
    Mixer* mixer = nullptr;
    // Empty: the General MIDI soundfont the system installs.
    std::string soundFont;
};

// Called from any thread when the medium has something for poll().
using MediaWake = std::function<void()>;
// One video frame, as large as the video output asked for, opaque.
using VideoFrameSink = std::function<void(const Picture& frame)>;

// One open file.
class Medium {
public:
    virtual ~Medium() = default;
    // From the current position; true when it started.
    virtual bool play() = 0;
    // Stops where it is (a later play goes on from there).
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    virtual bool seekMs(int64_t ms) = 0;
    virtual int64_t positionMs() = 0;
    virtual int64_t lengthMs() = 0;
    virtual bool hasVideo() const = 0;
    // Frames are rendered w × h (the picture fitted inside, black around it) and handed to the
    // sink from poll(); without a sink they are dropped.
    virtual void setVideoOutput(int width, int height, VideoFrameSink sink) = 0;
    // The program's thread's share of the work: events and frames. True once when the medium
    // has just played to its end.
    virtual bool poll() = 0;
};

// Opens a regular file (a FIFO or a device never: opening must not block). .mid, .midi and
// .rmi go to the synthesizer, the rest to mpv, which must recognise the file; the message says
// why not (code page 1252).
base::Expected<std::unique_ptr<Medium>, std::string> openMedium(const std::string& systemPath,
                                                                const MediaSettings& settings,
                                                                MediaWake wake);
bool isMidiFileName(const std::string& systemPath);

// A MIDI output device for single messages (notes, program and controller changes).
class MidiOutput {
public:
    // Null when there is no mixer or no soundfont.
    static std::unique_ptr<MidiOutput> open(const MediaSettings& settings);
    virtual ~MidiOutput() = default;
    // A short message packed as Windows packs it: status in the low byte, then the two data
    // bytes.
    virtual void send(uint32_t packed) = 0;
};

// Ends the libraries' use of the mixer (tests that make a new audio output for each case).
void detachMediaFromMixer();

}  // namespace platform
