#pragma once

// The sound libraries under SDL and mpv write their complaints straight to standard error:
// ALSA a page of lines for every device it cannot find, PipeWire when it has no configuration.
// On a machine without a sound card that lands in the user's terminal, over the program's
// screen, each time a sound plays. The program says once itself that no sound will be heard.

namespace platform {

// Silences them (a PipeWire debug level the user set is left alone). Called before any of them
// starts, while the program has one thread.
void quietSoundLibraries();

// Whether the sound output found no device and plays into SDL's dummy driver. Media then get
// no device either, instead of every sound system being tried again for each sound.
void noteSoundDeviceMissing(bool missing);
bool soundDeviceMissing();

}  // namespace platform
