#pragma once

// The file list: the names of a folder that match some patterns, shown in a rectangle of the
// screen, spoken as the cursor reaches them, marked for choosing several at once, and found
// by a spoken search on their beginning or any part of them. chooseFile and readFileName do
// the whole cycle; screens that need the marks (importing several files) make a FileList and
// call the steps themselves: build, sort, set the window, save the area, run in their own
// loop, restore the area.
//
// Names on disk are UTF-8; the list shows them in code page 1252. A name that code page 1252
// cannot show is still listed (with '?' for what it lacks) and its system name is kept, so the
// file it names can still be opened.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/saved_area.h"

namespace console {

// Entry attributes, as directory searches have always reported them.
inline constexpr int kAttrReadOnly = 1;
inline constexpr int kAttrHidden = 2;
inline constexpr int kAttrSystem = 4;
inline constexpr int kAttrVolume = 8;
inline constexpr int kAttrDirectory = 16;
inline constexpr int kAttrArchive = 32;  // a plain file

struct FileEntry {
    int64_t time = 0;      // modification time, seconds since the epoch
    int64_t size = 0;
    int attributes = 0;
    std::string name;      // code page 1252
    std::string longName;  // the same as name here
    std::string shortName; // there are no 8.3 names here: the long name
    std::string systemName;  // the name on disk (UTF-8)
    uint8_t mark = 0;
};

// The name order: folded to plain capitals, a leading run of digits compared as a number.
// True when `a` sorts before `b`.
bool fileNameBefore(std::string_view a, std::string_view b);

// One list of files: built from a folder, sorted, shown in a window of the screen and walked.
// Each FileList is its own, so a list may be open while another waits. The cells under the
// window, kept by saveArea, come back with restoreArea or, at the latest, when the list goes
// away (the program ending inside included).
class FileList {
public:
    FileList() = default;
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Lists the entries of the current folder matching `patterns` ("|"-separated; a single
    // vowel stands for itself and its accented forms; a pattern without "." is a name prefix)
    // that the attribute mask admits. Replaces the list; returns how many entries it holds.
    int build(std::string_view patterns, int mask);
    // The same in folder `systemFolder` (UTF-8; "" is the current folder).
    int buildIn(const std::string& systemFolder, std::string_view patterns, int mask);
    // 0 by name, 1 by extension then name, 2 by size, 3 by time (both ascending, ties by name).
    void sort(int kind);
    void clear();

    const std::vector<FileEntry>& entries() const { return m_entries; }
    std::vector<FileEntry>& entries() { return m_entries; }

    // Columns x1..x2, rows y1..y2 (1-based); the first visible entry becomes 0.
    void setWindow(int x1, int y1, int x2, int y2);
    // Keeps the cells under the window, the attribute and the cursor; restoreArea puts them
    // back (and takes away the magnified name).
    void saveArea();
    void restoreArea();

    // One interaction with the list, from entry `index` (0-based), until a key it does not
    // handle: that key comes back in `character` (0 for an extended key, with its code in
    // `extended`). On return `index` is −1 when no entry is chosen (moved past either end, or
    // Esc).
    void run(int& index, uint8_t& character, uint8_t& extended);
    // Runs the list until Esc (−1), Tab (−2) or Enter (the index, −1 outside the list).
    int pick(int start);
    // Reads names aloud with "_" as a blank (game folders and game files), not by its name.
    void speakNamesAsWords(bool asWords) { m_namesAsWords = asWords; }

private:
    int count() const { return static_cast<int>(m_entries.size()); }
    bool inList(int index) const { return index >= 0 && index < count(); }
    int rows() const { return std::max(m_y2 - m_y1 + 1, 1); }
    int width() const { return std::max(m_x2 - m_x1 + 1, 0); }
    void drawEntry(int index, int color);
    void drawWindow();
    void scrollTo(int index);
    void setMarks(int from, int to, uint8_t mark);
    void moveDown(int& index, bool shift);
    void moveUp(int& index, bool shift);
    void search(int& index, bool repeat, bool containing);

    std::vector<FileEntry> m_entries;
    int m_x1 = 1, m_y1 = 1, m_x2 = 80, m_y2 = 25;
    int m_firstVisible = 0;
    std::string m_prefix;
    std::string m_searchText;  // kept for Ctrl+F5
    bool m_areaSaved = false;
    bool m_namesAsWords = false;
    std::optional<SavedArea> m_savedArea;
    uint8_t m_savedAttribute = 0x0F;
    int m_savedColumn = 1, m_savedRow = 1;
};

inline constexpr std::string_view kChooseTab = "@TAB@";
// Lists the files of `pathAndPatterns` ("folder/patterns", either separator) in columns
// x1..x2, rows y1..y2, and lets the user pick one. The result is the long name (preceded by
// the folder when it is not the current one), "@TAB@" for Tab, or empty (Esc, no match, a
// folder that cannot be entered). The current folder is the same afterwards.
// `namesAsWords` reads "_" in names as a blank.
std::string chooseFile(int x1, int y1, int x2, int sort, int mask, std::string_view pathAndPatterns, int y2,
                       bool namesAsWords = false);
// The system path (UTF-8) of the last name chooseFile gave; use it to open a name that code
// page 1252 cannot spell.
const std::string& chosenSystemPath();

// Reads a file name at the cursor; Up or Down drops into a list of `rows` rows of the folder
// typed so far (with `defaultPatterns` when no pattern was typed). Empty after Esc.
// `namesAsWords` reads "_" in the list's names as a blank.
std::string readFileName(int rows, std::string_view defaultPatterns, bool namesAsWords = false);
// The key that ended the last readFileName: Enter (13), Esc (27, in the field or in the list
// of names), or the extended code of the arrow that opened the list (72 or 80) when the name
// came from the list or the list had no names to offer.
int lastFileNameKey();

}  // namespace console
