#pragma once

// The 16 descriptors scripts read and write through ("#0" .. "#15"), shared by every script,
// and the file operations of the file commands. A descriptor holds a text file, or a channel
// (a connection or a serial port) that the network and serial commands supply. File names
// come from scripts: code page 1252, either separator, any letter case.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace script {

constexpr int kDescriptors = 16;

enum DescriptorKind : uint8_t { DK_NONE = 0, DK_FILE = 1, DK_NETWORK = 2, DK_SERIAL = 3 };

// What a connection or a serial port does behind a descriptor. Reads wait as their kind
// waits (a connection up to its time-out); nothing means the read failed or the data ended.
class DescriptorChannel {
public:
    virtual ~DescriptorChannel() = default;
    // Bytes up to LF, without it and without a CR before it.
    virtual std::optional<std::string> readLine() = 0;
    virtual std::optional<uint8_t> readByte() = 0;
    // The text, then the kind's line end when asked; false on a failure.
    virtual bool write(std::string_view text, bool lineEnd) = 0;
    // Data waits to be read.
    virtual bool dataReady() = 0;
    // Ends the connection or closes the port; false when that failed.
    virtual bool close() = 0;
};

struct Descriptor {
    DescriptorKind kind = DK_NONE;
    std::FILE* file = nullptr;                   // DK_FILE
    std::unique_ptr<DescriptorChannel> channel;  // DK_NETWORK, DK_SERIAL
    std::string name;                            // as the script gave it
};

// Descriptor n (0..15); callers check the range.
Descriptor& descriptor(int n);
bool descriptorInUse(int n);

// Opens a text file on a free descriptor: 'L' reads, 'E' creates or empties, 'A' appends
// (creating the file when missing). False when the descriptor is in use or the file does not
// open; errno tells why.
bool openFileDescriptor(int n, std::string_view name, char mode);
// Places a connection or serial port on a free descriptor; false when it is in use.
bool openChannelDescriptor(int n, DescriptorKind kind, std::unique_ptr<DescriptorChannel> channel,
                           std::string_view name);
// Closes and frees the descriptor; false when the close failed (the descriptor is freed).
bool closeDescriptor(int n);
// The interpreter's reset: closes every descriptor and forgets a file search in progress.
void closeAllDescriptors();

// A line without its line end (LF or CR LF); nothing at the end of the file or on an error.
std::optional<std::string> readDescriptorLine(int n);
std::optional<uint8_t> readDescriptorByte(int n);
// Writes the text, with CR LF after it when asked; false on an error.
bool writeDescriptor(int n, std::string_view text, bool lineEnd);
// True when the descriptor holds an open file at its end.
bool descriptorAtEnd(int n);
// True when the last read or write on the descriptor's file failed (rather than met the end).
bool descriptorFailed(int n);
// Data waits to be read: a connection's or a port's; a file never says so.
bool descriptorDataReady(int n);

// "#n" at the current token: "Esperava um descritor de arquivo" without the "#",
// "Descritor de arquivo inválido" outside 0..15; false after reporting.
bool readDescriptorNumber(int& n);

// --- names and files ------------------------------------------------------------------------

// The system path for a file that may not exist yet: the name itself when it exists, else its
// folder found as resolveExisting finds it and the last component as written.
std::string resolveForWriting(std::string_view name);

// Copies a file; the destination is replaced only once the whole copy is written, so a
// failure leaves it as it was.
enum class CopyResult { ok, readFailed, writeFailed };
CopyResult copyFile(std::string_view source, std::string_view destination);

// Windows wildcard matching on code page 1252 names, as the file chooser matches them.
using platform::matchesPattern;
// The names (code page 1252, sorted) in the folder part of `pattern` whose last component
// matches its wildcards: folders with `folders`, otherwise plain files.
std::vector<std::string> findMatches(std::string_view pattern, bool folders);

// The search of BUSCA: one at a time, shared by every script, ended by the reset.
void startSearch(std::string_view pattern, bool folders);
bool searchActive();
// The next name found; nothing once they are all given.
std::optional<std::string> nextMatch();

}  // namespace script
