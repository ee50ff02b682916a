#pragma once

// The family's shared settings file, "Ouvira.ini". Nothing is cached: every read and write
// goes to the file at that moment, because other programs of the family may change it.
// Texts are code page 1252; folder names use the system's '/' but values keep what the file
// holds ("@@\sons" expands to the configuration folder followed by "\sons").

#include <string>
#include <string_view>

namespace console {

// Where the files are. By default: the user's file is $XDG_CONFIG_HOME/ouvira/Ouvira.ini
// (~/.config/ouvira), the machine-wide file /etc/ouvira/Ouvira.ini, the program folder the
// executable's folder. --config and --system-config replace the first two.
struct ConfigLocations {
    std::string userFile;    // system path; empty when no home folder can be found
    std::string systemFile;  // system path of the machine-wide file
    std::string programDir;  // system path, no trailing '/'
};
ConfigLocations defaultConfigLocations();
void setConfigLocations(ConfigLocations locations);
const ConfigLocations& configLocations();

// The folder of the configuration file in use, without a trailing '/': the user's folder,
// or the machine-wide folder when only the machine-wide file exists. Empty when the user's
// folder cannot be found and there is no machine-wide file. Computed anew at each call.
std::string configDirectory();
// The file that reads and writes use ("" when there is none to use).
std::string configFilePath();
std::string programDirectory();

// Legacy mode: a key missing from the user's file is looked up in the machine-wide file,
// and writes go to both files. On from program start; set from LEGADO by applyLegacySetting,
// which start-up calls before reading any other key and speech start-up calls again.
bool legacyMode();
void setLegacyMode(bool on);
// Sets legacy mode from OUVIRA / LEGADO, read as at program start (the machine-wide file may
// turn it on too). The program calls it as soon as it knows where the files are, before it
// reads any other key: a user with a file of their own and no LEGADO=S gets nothing from the
// machine-wide file, not even the keys read before speech start-up.
void applyLegacySetting();

// The key's value, "@" shorthand expanded; empty when absent.
std::string readConfig(std::string_view section, std::string_view key);
// readConfig with blanks trimmed; when that is empty, writes `defaultValue` and returns it.
std::string readConfigOrDefault(std::string_view section, std::string_view key,
                                std::string_view defaultValue);
// Writes the key (creating the file and the section when needed); in legacy mode also into
// the machine-wide file when it exists. False (after saying why) when the file could not be
// written; the previous file is then intact.
bool writeConfig(std::string_view section, std::string_view key, std::string_view value);
// The console's own reads: the user's file only, no legacy fallback, no "@" expansion, at
// most 79 characters.
std::string readConfigDirect(std::string_view section, std::string_view key);

}  // namespace console
