#pragma once

// The wave player: recorded sounds and synthesized speech streamed to the wave channel of the
// sound output in slices of at most 8192 bytes, at most 16 queued, so that playback starts at
// once and a key cuts it within one slice. Completion notices come back through the console's
// waits. One player for the whole program (module-level state, like the console).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr size_t kWaveSliceBytes = 8192;
inline constexpr int kWaveQueueLength = 16;

// Plays a RIFF WAVE file (a system path). 0 when played (or cut by a key), −1 when the file
// cannot be opened or is not such a file. Waits for the end unless the player is
// asynchronous. With speech cutting on, a sped-up copy in the file's "rapido" folder is
// preferred. Records "SOUND <file name without extension>" in the transcript.
int playWaveFile(const std::string& systemPath);
// Queues PCM (8-bit unsigned or 16-bit signed little-endian), slice by slice. 0, or −1 for a
// format the output cannot play.
int playPcm(std::span<const uint8_t> samples, int sampleRate, int channels, int bitsPerSample);

// The busy test: keeps the window alive, drops the queue when a key is pending (with the
// interrupt flag) or nothing is queued, and answers whether slices are still queued.
bool wavePlayerBusy();
// Waits (keeping the window alive) while the player is busy.
void waitWhilePlaying();
// Drops everything queued; the sound stops at once.
void resetWaveOutput();
// Slices queued and not yet finished.
int queuedSlices();

// A pending key stops playback (on from the start).
void setWaveInterrupt(bool on);
bool waveInterrupt();
// Sounds do not block the caller (field editing turns this on for its echo).
void setWaveAsynchronous(bool on);
bool waveAsynchronous();
// RAPIDINHO: recordings play at 1.5 times their sample rate.
void setFastPlayback(bool on);
bool fastPlayback();
// CORTAFALA: recorded speech is accelerated by dropping every other period.
void setSpeechCutting(bool on);
bool speechCuttingOn();

// Drops one of every two peak-to-peak periods of an 8-bit mono slice (a 16-bit slice is first
// reduced to 8 bits); slices under 1000 samples stay as they are. Pure, for tests.
std::vector<uint8_t> speechCutting(std::span<const uint8_t> slice, int sampleRate, int bitsPerSample);

// The click (a soft boundary) and the beep (a refusal), 11025 Hz 8-bit mono. The click's
// first 64 samples are random, made once.
const std::vector<uint8_t>& clickSound();
const std::vector<uint8_t>& beepSound();
// Play the click (with speech cutting off) or the beep (after dropping the pending keys) and
// wait for its end. Each is recorded in the transcript ("CLICK", "BEEP").
void playClick();
void playBeep();
// Lets `ms` pass in steps of 50 ms, skipping the steps that find a key pending.
void pauseMs(int ms);

// Forgets the player's state (tests).
void resetWavePlayer();

}  // namespace console
