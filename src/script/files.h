#pragma once

// The 16 descriptors scripts read and write through ("#0" .. "#15"), shared by every script.
// A descriptor holds a text file here; connections and serial ports join later. File names
// come from scripts: code page 1252, either separator, any letter case.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace script {

constexpr int kDescriptors = 16;

enum DescriptorKind : uint8_t { DK_NONE = 0, DK_FILE = 1, DK_NETWORK = 2, DK_SERIAL = 3 };

struct Descriptor {
    DescriptorKind kind = DK_NONE;
    std::FILE* file = nullptr;
    std::string name;  // as the script gave it
};

// Descriptor n (0..15); callers check the range.
Descriptor& descriptor(int n);
bool descriptorInUse(int n);

// Opens a text file on a free descriptor: 'L' reads, 'E' creates or empties, 'A' appends
// (creating the file when missing). False when the descriptor is in use or the file does not
// open; errno tells why.
bool openFileDescriptor(int n, std::string_view name, char mode);
// Closes and frees the descriptor; false when the close failed (the descriptor is freed).
bool closeDescriptor(int n);
void closeAllDescriptors();

// A line without its line end (LF or CR LF); nothing at the end of the file or on an error.
std::optional<std::string> readDescriptorLine(int n);
std::optional<uint8_t> readDescriptorByte(int n);
// Writes the text, with CR LF after it when asked; false on an error.
bool writeDescriptor(int n, std::string_view text, bool lineEnd);
// True when the descriptor holds an open file at its end.
bool descriptorAtEnd(int n);

// "#n" at the current token: "Esperava um descritor de arquivo" without the "#",
// "Descritor de arquivo inválido" outside 0..15; false after reporting.
bool readDescriptorNumber(int& n);

}  // namespace script
