#pragma once

// Names inside games were written on Windows: they may use '\' as separator and may differ
// in letter case from the files on disk. These helpers turn such a name (code page 1252)
// into a path the system can open (UTF-8, '/').

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Code page 1252 name with either separator → UTF-8 system path with '/'.
std::string toSystemPath(std::string_view name);
// UTF-8 system path → code page 1252 text for the program's screens.
std::string fromSystemPath(std::string_view systemPath);

// The system path of `name` as it exists on disk: the name itself when it exists, otherwise
// each missing component is looked up by a case-insensitive match in its folder (the first in
// name order when several match). When nothing matches, the converted name is returned
// unchanged, so that the caller's open fails with the usual error.
std::string resolveExisting(std::string_view name);

// The folder part of a system path ("" for a bare name) and the last component.
std::string parentPath(std::string_view systemPath);
std::string fileName(std::string_view systemPath);
// Joins with exactly one '/' between the parts; an empty folder gives the name alone.
std::string joinPath(std::string_view folder, std::string_view name);

bool fileExists(const std::string& systemPath);
bool directoryExists(const std::string& systemPath);

// The program's own executable and its folder (no trailing '/').
std::string executablePath();
std::string executableDirectory();

// The installed, read-only data: beside the program (build/share/ludomar in the build tree), or
// ../share/ludomar once installed.
std::string shareDirectory();

// Entries of a folder, sorted by name the same way on every machine.
std::vector<std::string> listDirectory(const std::string& systemPath);

}  // namespace base
