#pragma once

// A place's medium and a slide's media, under the two fixed aliases "midiaLugar" and
// "midiaSlide", through the media command strings of console/media.

#include <string>
#include <string_view>

namespace player {

// Sends one command string; 0 is success.
int mediaCommand(std::string_view command);
// The reply text of the last command.
const std::string& lastMediaResult();

void playPlaceMedia(std::string_view file);
void stopPlaceMedia();
void playSlideMedia(std::string_view file);
void stopSlideMedia();
bool slideMediaPlaying();
// Waits while the slide medium plays and no key is waiting (100 ms steps through the
// console's delay), then stops it; with `suspendText` the text cells are not painted meanwhile.
void waitForSlideMedia(bool suspendText);

}  // namespace player
