#pragma once

// The transcript of a headless run: one event a line ("SAY <text>", "KEY <key>", "TONE
// <hz>", …), in the order they happen. Tests read it to see what a user would have heard.

#include <string>
#include <string_view>

namespace base::transcript {

// Starts writing to `systemPath` (truncating it). False when the file cannot be created.
bool open(const std::string& systemPath);
void close();
bool active();
// Writes "<event> <text>" with the code page 1252 text turned into UTF-8; line-end and other
// control bytes inside the text are written as \n, \r or \xHH so that an event stays one line.
void record(std::string_view event, std::string_view text);

}  // namespace base::transcript
