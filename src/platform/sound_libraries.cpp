#include "platform/sound_libraries.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::atomic<bool> g_deviceMissing{false};

// ALSA's error handler, as its header declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL's own log: what it would print goes nowhere; its failures reach us through SDL_GetError.
void ignoreSdlLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

void quietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // ALSA comes into the process with mpv and FluidSynth; looked up rather than linked,
        // so that a build without its headers still works.
        if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
            set(ignoreAlsaError);
        // Read by PipeWire when a client first starts; level 0 logs nothing.
        setenv("PIPEWIRE_DEBUG", "0", 0);
        SDL_LogSetOutputFunction(ignoreSdlLog, nullptr);
    });
}

void noteSoundDeviceMissing(bool missing) { g_deviceMissing = missing; }

bool soundDeviceMissing() { return g_deviceMissing; }

}  // namespace platform
