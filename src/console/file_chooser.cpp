/*
 * Lists the entries of a folder that match some patterns, orders them, draws them in a window of
 * the screen and lets the user walk, mark and search them by voice. buildIn reads the folder
 * through std::filesystem, turns each item into a FileEntry with directory-search attribute bits,
 * filters it by the mask and groups it by pattern. sort reorders by kind, run handles keys until
 * one it does not know, and pick wraps run for Esc, Tab and Enter. chooseFile does build, sort,
 * setWindow, saveArea, pick and restoreArea inside a folder it leaves again, and readFileName
 * opens it from an edit field. The chosen system path and the last ending key are kept in
 * file-level state for chosenSystemPath and lastFileNameKey.
 */
#include "console/file_chooser.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "console/field.h"
#include "console/key_translation.h"
#include "console/magnifier.h"
#include "console/saved_area.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace console {

namespace {

// Colour numbers for setBackColor and setForeColor: the window's background, plain files, folders,
// marked entries and the entry under the cursor.
constexpr int kBackground = 6;
constexpr int kPlainColor = 15;
constexpr int kDirectoryColor = 3;
constexpr int kMarkedColor = 2;
constexpr int kCurrentColor = 14;
// Bytes as readChar gives them for plain keys; an extended key arrives as a 0 followed by its
// code.
constexpr uint8_t kEnter = 13, kEsc = 27, kTab = 9, kBackspace = 8;
using keycode::kCtrlF5, keycode::kCtrlF9, keycode::kF5;

// --- patterns ---

// A single vowel stands for itself and its accented forms (code page 1252), so that "a"
// finds "água" as well as "abelha".
std::vector<std::string> expandVowel(const std::string& pattern) {
    // Each row's forms begin with the plain vowel itself, so the expanded list still matches the
    // unaccented letter.
    static const struct {
        char vowel;
        const char* forms;
    } kVowels[] = {
        {'a', "a\xE1\xE0\xE3\xE2\xE4"},
        {'e', "e\xE9\xE8\xEA\xEB"},
        {'i', "i\xED\xEC\xEE\xEF"},
        {'o', "o\xF3\xF2\xF4\xF5\xF6"},
        {'u', "u\xFA\xF9\xFB\xFC"},
    };
    // Only a one-character pattern is expanded, so "ab" or "a*" stay as they are; a capital is
    // lowered by adding 32, so "A" expands just as "a" does.
    if (pattern.size() == 1) {
        const char lower = static_cast<char>(pattern[0] >= 'A' && pattern[0] <= 'Z' ? pattern[0] + 32 : pattern[0]);
        for (const auto& v : kVowels) {
            if (v.vowel != lower) continue;
            std::vector<std::string> out;
            for (const char* f = v.forms; *f; ++f) out.emplace_back(1, *f);
            return out;
        }
    }
    // An empty pattern, a consonant or any longer pattern comes back alone.
    return {pattern};
}

// Returns nothing for "." and "..", for an item whose status cannot be read, and for anything that
// is neither a folder nor a regular file.
std::optional<FileEntry> readEntry(const fs::directory_entry& item) {
    const std::string systemName = item.path().filename().string();
    if (systemName == "." || systemName == "..") return std::nullopt;
    std::error_code ec;
    const fs::file_status status = item.status(ec);  // links followed
    if (ec) return std::nullopt;
    FileEntry e;
    if (fs::is_directory(status)) e.attributes = kAttrDirectory;
    else if (fs::is_regular_file(status)) e.attributes = kAttrArchive;
    else return std::nullopt;  // devices, sockets and broken links are not files to choose
    // A leading dot is the only thing that makes an entry hidden here; this function never sets
    // the system or volume bits.
    if (systemName.starts_with('.')) e.attributes |= kAttrHidden;
    // Read-only means the owner has no write permission; the other permission bits are not looked
    // at.
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) e.attributes |= kAttrReadOnly;
    // The clock's time is turned into system time, so time counts seconds since the system clock's
    // epoch; a time that cannot be read leaves 0.
    const fs::file_time_type written = item.last_write_time(ec);
    if (!ec) {
        const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
        e.time = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    }
    // Only plain files get a size; folders keep 0, and so does a file whose size query fails.
    if (e.attributes & kAttrArchive) {
        const auto size = item.file_size(ec);
        e.size = ec ? 0 : static_cast<int64_t>(size);
    }
    e.systemName = systemName;
    // The name is converted from the name on disk; longName and shortName are copies of it, so
    // Left and Right in run spell the same text.
    e.name = base::fromSystemPath(systemName);
    e.longName = e.name;
    e.shortName = e.name;
    return e;
}

// A directory search hands back hidden entries, folders and labels only when the mask asks
// for them; of what it hands back, the list keeps the entries that carry every bit of the
// mask, or, for the plain-file mask 32, anything that is not a folder or a label.
bool admitted(int attributes, int mask) {
    // Example: with mask 32, a hidden file (2|32) has special bit 2 outside the mask and is
    // refused, while a read-only file (1|32) is admitted. With mask 16, a folder passes but a
    // plain file fails both tests.
    const int special = attributes & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory);
    if ((special & ~mask) != 0) return false;
    return (attributes & mask) == mask ||
           (mask == kAttrArchive && (attributes & (kAttrDirectory | kAttrVolume)) == 0);
}

// --- order ---

std::string nameKey(std::string_view name) {
    // A leading run of digits is padded with zeros to 15 digits, so string order becomes number
    // order: "9A" becomes fourteen zeros then "9A" and sorts before "10A", which gets thirteen. A
    // run of 15 or more digits, or none at all, is left as it is.
    std::string key = base::foldUpper(name);
    size_t digits = 0;
    while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
    if (digits > 0 && digits < 15) key.insert(0, 15 - digits, '0');
    return key;
}

// The text after the last dot, so "a.tar.gz" gives "GZ"; a name without a dot, or one ending in a
// dot, gives "" and sorts first under kind 1.
std::string extensionKey(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : base::foldUpper(name.substr(dot + 1));
}

// --- drawing ---

int normalColor(const FileEntry& e) {
    // A mark wins over the folder colour.
    if (e.mark) return kMarkedColor;
    if (e.attributes & kAttrDirectory) return kDirectoryColor;
    return kPlainColor;
}

// --- search ---

bool isSearchByte(uint8_t c) { return (c >= 32 && c <= 221) || c >= 224; }

// Reads the search text key by key; false when it is cancelled.
bool readSearchText(std::string& text) {
    // The text is cleared before reading, so a cancelled search also leaves nothing for Ctrl+F5 to
    // repeat.
    playSoundFile("_BUSCAR");
    text.clear();
    for (;;) {
        const uint8_t c = readChar();
        // The second byte of an extended key is taken and refused with a beep, so arrows and
        // function keys add nothing to the text.
        if (c == 0) {
            readChar();
            playBeep();
        } else if (c == kEnter) {
            // Enter with nothing typed counts as a cancel.
            return !text.empty();
        } else if (c == kEsc) {
            text.clear();
            playBeep();
            playBeep();
            return false;
        } else if (c == kBackspace) {
            if (text.empty()) {
                playBeep();
            } else {
                playSoundFile("_DEL");
                // The character being removed is spoken before it goes.
                speakChar(static_cast<uint8_t>(text.back()));
                text.pop_back();
            }
        } else if (isSearchByte(c)) {
            speakChar(c);
            text += static_cast<char>(c);
        }
    }
}

// The search text and every name go through the same two functions, so a match ignores whatever
// differences they remove.
std::string searchFold(std::string_view text) { return base::foldUpper(base::upperCaseText(text)); }

using platform::changeDirectory;
using platform::currentDirectory;

// Both separators are accepted in typed paths.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

FileList::~FileList() {
    // A list that goes away with its window up (the program ending inside, say) puts the
    // screen back; once the console is gone there is nothing to put back.
    if (m_areaSaved && consoleCreated()) restoreArea();
}

// Example: window from row 5, first visible entry 10, index 12 draws on row 7. An index outside
// the list or the window draws nothing. Padding to the width lets a short name cover a longer one
// drawn before, and the cursor is left on the name's first character.
void FileList::drawEntry(int index, int color) {
    const int row = m_y1 + index - m_firstVisible;
    if (!inList(index) || row < m_y1 || row > m_y2) return;
    std::string text = m_prefix + m_entries[index].name;
    text.resize(static_cast<size_t>(width()), ' ');
    setBackColor(kBackground);
    setForeColor(color);
    moveCursor(m_x1, row);
    write(text);
    moveCursor(m_x1 + static_cast<int>(m_prefix.size()), row);
}

// Rows below the last entry are left as they are.
void FileList::drawWindow() {
    for (int r = 0; r < rows(); ++r) {
        const int index = m_firstVisible + r;
        if (!inList(index)) break;
        drawEntry(index, normalColor(m_entries[index]));
    }
}

// Scrolls as little as needed: with 10 rows, first visible 0 and index 12, the first visible entry
// becomes 3. The window is redrawn only when it moved.
void FileList::scrollTo(int index) {
    const int before = m_firstVisible;
    if (index < m_firstVisible) m_firstVisible = index;
    else if (index > m_firstVisible + rows() - 1) m_firstVisible = index - rows() + 1;
    if (m_firstVisible != before) drawWindow();
}

void FileList::setMarks(int from, int to, uint8_t mark) {
    // The range is clipped to the list, so callers may pass n-1 on an empty list or an index past
    // either end.
    for (int i = std::max(from, 0); i <= std::min(to, count() - 1); ++i) m_entries[i].mark = mark;
}

// The scan starts after the current entry and does not wrap, so Ctrl+F5 finds the next match and
// reports none after the last one; from index -1 it starts at 0. With containing, the text may be
// anywhere in the name, otherwise it must begin it.
void FileList::search(int& index, bool repeat, bool containing) {
    if (!repeat && !readSearchText(m_searchText)) return;
    if (m_searchText.empty()) return;
    const std::string wanted = searchFold(m_searchText);
    for (int i = std::max(index + 1, 0); i < count(); ++i) {
        const std::string name = searchFold(m_entries[i].name);
        if (containing ? name.find(wanted) != std::string::npos : name.starts_with(wanted)) {
            index = i;
            playSoundFile("_ACHEI");
            return;
        }
    }
    playSoundFile("_NAOACH");
}

// With Shift the current entry and the next one are both marked, so the marked block follows the
// cursor; the beep tells that the current one was not marked yet. The index is not bounded here:
// run clamps it afterwards.
void FileList::moveDown(int& index, bool shift) {
    if (shift && inList(index)) {
        FileEntry& e = m_entries[index];
        if (!e.mark) playBeep();
        e.mark = 1;
        setMarks(index + 1, index + 1, 1);
    }
    ++index;
}

// With Shift only the current entry is unmarked, with a click when it had been marked.
void FileList::moveUp(int& index, bool shift) {
    if (shift && inList(index)) {
        FileEntry& e = m_entries[index];
        if (e.mark) playClick();
        e.mark = 0;
    }
    --index;
}

// Each "|" piece is expanded, given "*" when it holds a dot or "*.*" when it does not, and
// upper-cased: "*.txt" becomes "*.TXT*" and "carta" becomes "CARTA*.*". An empty pattern string
// yields the single mask "*.*".
int FileList::buildIn(const std::string& systemFolder, std::string_view patterns, int mask) {
    m_entries.clear();
    m_firstVisible = 0;

    std::vector<std::string> masks;
    size_t from = 0;
    for (;;) {
        const size_t bar = patterns.find('|', from);
        const std::string pattern(patterns.substr(from, bar == std::string_view::npos ? bar : bar - from));
        for (const std::string& p : expandVowel(pattern))
            masks.push_back(base::upperCaseText(p + (p.find('.') != std::string::npos ? "*" : "*.*")));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }

    std::vector<FileEntry> found;
    std::error_code ec;
    // An empty folder means the current one. An error opening the folder or stepping to the next
    // item ends the walk with what was read so far, so a folder that cannot be read gives an empty
    // list.
    fs::directory_iterator it(systemFolder.empty() ? fs::path(".") : fs::path(systemFolder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::optional<FileEntry> e = readEntry(*it);
        if (e && admitted(e->attributes, mask)) found.push_back(std::move(*e));
    }
    // The folder's own order differs between file systems: walk it in name order so that the
    // list is the same everywhere before it is sorted.
    std::sort(found.begin(), found.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.systemName < b.systemName; });
    // Entries are grouped by mask order, so all files matching the first pattern come before those
    // matching the second, each group in on-disk name order until sort reorders them.
    std::vector<bool> taken(found.size(), false);  // a name two patterns match is listed once
    for (const std::string& m : masks) {
        for (size_t i = 0; i < found.size(); ++i) {
            if (taken[i] || !platform::matchesPattern(found[i].name, m)) continue;
            taken[i] = true;
            m_entries.push_back(found[i]);
        }
    }
    return count();
}

int FileList::build(std::string_view patterns, int mask) { return buildIn("", patterns, mask); }

// Compares the padded keys from nameKey, so leading numbers order by value.
bool fileNameBefore(std::string_view a, std::string_view b) { return nameKey(a) < nameKey(b); }

// A kind other than 1, 2 or 3 leaves the extension and number keys empty, so it sorts by name
// alone. The keys are worked out once per entry rather than in every comparison, and each key
// carries its entry's index so the entries can be moved into the new order. Under kind 2, folders
// have size 0 and come first.
void FileList::sort(int kind) {
    std::vector<FileEntry>& entries = m_entries;
    struct Keyed {
        std::string primary;  // the extension, for kind 1
        int64_t number = 0;   // the size or the time, for kinds 2 and 3
        std::string name;
        size_t index = 0;
    };
    std::vector<Keyed> keyed(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& e = entries[i];
        keyed[i].primary = kind == 1 ? extensionKey(e.name) : std::string();
        keyed[i].number = kind == 2 ? e.size : kind == 3 ? e.time : 0;
        keyed[i].name = nameKey(e.name);
        keyed[i].index = i;
    }
    // Ties go by name, then by the name on disk, so that every machine shows the same order.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return std::tie(a.primary, a.number, a.name, entries[a.index].systemName) <
               std::tie(b.primary, b.number, b.name, entries[b.index].systemName);
    });
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.index]));
    entries = std::move(sorted);
}

void FileList::clear() {
    m_entries.clear();
    // shrink_to_fit gives the entries' memory back, not just their count.
    m_entries.shrink_to_fit();
    m_firstVisible = 0;
}

void FileList::setWindow(int x1, int y1, int x2, int y2) {
    m_x1 = x1, m_y1 = y1, m_x2 = x2, m_y2 = y2;
    m_firstVisible = 0;
    // A window of more than one row shows a blank before each name; a single-row window gives the
    // whole width to the name.
    m_prefix = y2 > y1 ? " " : "";
}

void FileList::saveArea() {
    // The window's coordinates are the text window's; the saved cells are the screen's.
    const auto& w = screen().textWindow();
    m_savedArea.emplace(w.left + m_x1, w.top + m_y1, w.left + m_x2, w.top + m_y2);
    // The attribute and cursor are kept so restoreArea can put them back.
    m_savedAttribute = textAttribute();
    m_savedColumn = cursorColumn();
    m_savedRow = cursorRow();
    m_areaSaved = true;
}

void FileList::restoreArea() {
    // The flag drops first, so the destructor will not restore the screen a second time.
    m_areaSaved = false;
    removeMagnifiedText();
    if (m_savedArea) {
        m_savedArea->restore();
        m_savedArea.reset();
    }
    // The low four bits of the saved attribute are the foreground, the rest the background.
    setForeColor(m_savedAttribute & 15);
    setBackColor(m_savedAttribute >> 4);
    moveCursor(m_savedColumn, m_savedRow);
}

void FileList::run(int& index, uint8_t& character, uint8_t& extended) {
    const int n = count();
    // The start is clamped into the list; an empty list gives 0, which inList refuses, so nothing
    // is scrolled to.
    index = std::clamp(index, 0, std::max(n - 1, 0));
    if (inList(index)) scrollTo(index);
    drawWindow();

    uint8_t ch = 0, ext = 0;
    bool firstPass = true;
    for (;;) {
        bool ending = false;
        uint8_t spelling = 0;  // Left or Right: the name is spelled
        // The first pass handles no key; it only announces the starting entry.
        if (!firstPass) {
            // The entry that was current is redrawn in its normal colour before the key changes
            // the index.
            if (inList(index)) drawEntry(index, normalColor(m_entries[index]));
            if (ch != 0) {
                switch (ch) {
                    case ' ':
                        if (inList(index)) m_entries[index].mark ^= 1;
                        break;
                    case '+': setMarks(index, index, 1); break;
                    case '-': setMarks(index, index, 0); break;
                    // Marking or unmarking all entries recolours rows other than the current one,
                    // so the whole window is drawn again.
                    case '*':
                        setMarks(0, n - 1, 1);
                        drawWindow();
                        break;
                    case '/':
                        setMarks(0, n - 1, 0);
                        drawWindow();
                        break;
                    // Any other plain key ends the run, including Enter, Esc and Tab.
                    default: ending = true; break;
                }
            } else {
                using namespace keycode;
                const bool shift = shiftHeld();
                switch (ext) {
                    case kDown: moveDown(index, shift); break;
                    case kPageDown:
                        for (int i = 0; i < 10; ++i) moveDown(index, shift);
                        break;
                    case kUp: moveUp(index, shift); break;
                    case kPageUp:
                        for (int i = 0; i < 10; ++i) moveUp(index, shift);
                        break;
                    case kHome:
                    case kCtrlHome:
                    case kCtrlPageUp:
                        // Shift+Home and Shift+Ctrl+PageUp unmark from the top to the current
                        // entry; only Shift+Ctrl+Home marks them.
                        if (shift) {
                            setMarks(0, index, ext == kCtrlHome ? 1 : 0);
                            playBeep();
                            drawWindow();
                        }
                        index = 0;
                        break;
                    case kEnd:
                    case kCtrlPageDown:
                    case kCtrlEnd:
                        // Shift+End and Shift+Ctrl+PageDown mark from the current entry to the
                        // end; Shift+Ctrl+End unmarks them. On an empty list the index becomes -1.
                        if (shift) {
                            setMarks(index, n - 1, ext == kCtrlEnd ? 0 : 1);
                            playBeep();
                            drawWindow();
                        }
                        index = n - 1;
                        break;
                    case kF5: search(index, false, shift); break;
                    case kCtrlF5: search(index, true, shift); break;
                    case kLeft:
                    case kRight: spelling = ext; break;
                    default:
                        // The magnifier's key belongs to the whole program, not to the list.
                        if (ext == kCtrlF9 && altHeld()) toggleScreenMagnifier();
                        else ending = true;
                        break;
                }
            }
        }
        firstPass = false;

        // One place past either end is kept as -1 or n, so PageUp from entry 3 lands on -1 with a
        // beep, and Down then comes back to entry 0.
        index = std::clamp(index, -1, n);
        if (index == -1 || index == n) {
            playBeep();
            // Off the list the cursor waits at the window's bottom-right corner.
            moveCursor(m_x2, m_y2);
            removeMagnifiedText();
        } else if (!ending) {
            const FileEntry& e = m_entries[index];
            scrollTo(index);
            showMagnifiedText(e.name, 1);
            drawEntry(index, kCurrentColor);
            if (spelling == keycode::kRight) {
                spellText(e.longName);
            } else if (spelling == keycode::kLeft) {
                spellText(e.shortName);
            } else {
                // A marked entry is announced with a beep before its name.
                if (e.mark) playBeep();
                speakText(m_namesAsWords ? base::namesAsWords(e.name) : e.name);
            }
        }
        if (ending) break;

        // The next key waits for the speech to finish, and the key itself cuts off anything still
        // being said.
        waitWhileSpeaking();
        ch = readChar();
        ext = ch == 0 ? readChar() : 0;
        stopSpeech();
    }

    drawWindow();
    // Esc or an ending off the list gives -1; otherwise the chosen entry stays highlighted.
    if (index == -1 || index == n || ch == kEsc) {
        index = -1;
    } else {
        drawEntry(index, kCurrentColor);
        setForeColor(kPlainColor);
    }
    character = ch;
    extended = ext;
}

// A key that ends run without deciding, such as a letter or F2, starts run again at the same
// entry; an entry left off the list goes back to start.
int FileList::pick(int start) {
    int index = start;
    for (;;) {
        uint8_t ch = 0, ext = 0;
        run(index, ch, ext);
        if (ch == kEsc) return -1;
        if (ch == kTab) return -2;
        if (ch == kEnter) return index;
        if (index < 0) index = start;
    }
}

namespace {

// Set by chooseFile and read through chosenSystemPath.
std::string g_chosenSystemPath;
// Set by readFileName to the key that ended its field, and set to Esc by chooseFile when the user
// leaves a list that had names.
int g_lastFileNameKey = 0;

}  // namespace

std::string chooseFile(int x1, int y1, int x2, int sort, int mask, std::string_view pathAndPatterns, int y2,
                       bool namesAsWords) {
    // Cleared first, so a cancelled or failed choice leaves no path from an earlier one.
    g_chosenSystemPath.clear();
    // The folder chooseFile enters is left again on every way out, the program ending included.
    const platform::FolderScope folderScope;
    const std::string& remembered = folderScope.before();

    size_t split = 0;
    for (size_t i = 0; i < pathAndPatterns.size(); ++i)
        if (isSeparator(pathAndPatterns[i])) split = i + 1;
    const std::string directory(pathAndPatterns.substr(0, split));
    const std::string_view patterns = pathAndPatterns.substr(split);
    if (!directory.empty() && !changeDirectory(base::resolveExisting(directory))) return {};
    const std::string here = currentDirectory();

    std::string result;
    FileList list;
    list.speakNamesAsWords(namesAsWords);
    // An empty list never draws or saves the area, so Esc is not recorded and the result stays
    // empty.
    if (list.build(patterns, mask) > 0) {
        list.sort(sort);
        if (x2 == 80 && y2 == 25) x2 = 79;  // the last cell of the screen is never written
        list.setWindow(x1, y1, x2, y2);
        list.saveArea();
        const int chosen = list.pick(0);
        // Esc in a list that had names to choose is a choice given up, whatever key opened it.
        if (chosen == -1) g_lastFileNameKey = kEsc;
        if (chosen == -2) {
            result = kChooseTab;
        } else if (chosen >= 0 && chosen < int(list.entries().size())) {
            const FileEntry& e = list.entries()[size_t(chosen)];
            result = e.longName;
            // The folder is put before the name only when the list was in another folder: "docs"
            // and "a.txt" give "docs/a.txt".
            if (here != remembered) {
                std::string folder = directory;
                if (!folder.empty() && !isSeparator(folder.back())) folder += '/';
                result = folder + result;
            }
            // Built from the on-disk name, so a name that code page 1252 spells with '?' can still
            // be opened.
            g_chosenSystemPath = base::joinPath(here, e.systemName);
        }
        // Emptying the list does not touch the screen; restoreArea then puts back the cells under
        // the window.
        list.clear();
        list.restoreArea();
    }
    return result;
}

const std::string& chosenSystemPath() { return g_chosenSystemPath; }

int lastFileNameKey() { return g_lastFileNameKey; }

std::string readFileName(int rows, std::string_view defaultPatterns, bool namesAsWords) {
    for (;;) {
        const int column = cursorColumn(), row = cursorRow();
        std::string text;
        // The field reaches the window's edge and holds at most 255 characters; text starts empty
        // on each pass, so Tab gives a fresh field.
        const int key = editFieldToEdge(text, column, row, true, 255);
        g_lastFileNameKey = key;
        if (key == kTab) {
            moveCursor(column, row);
            continue;
        }
        if (key == kEsc) {
            // What was typed must not stay on the screen as if it had been accepted.
            const auto& window = screen().textWindow();
            // Only the part of the text that fits between the column and the window's right edge
            // was shown, so only that much is blanked.
            const size_t shown = size_t(std::max(0, window.right - column - window.left + 1));
            moveCursor(column, row);
            write(std::string(std::min(text.size(), shown), ' '));
            moveCursor(column, row);
            return {};
        }
        // Enter and every other ending key except the arrows return the text as typed.
        if (key != keycode::kUp && key != keycode::kDown) return text;

        text = std::string(base::trimBlanks(text));
        // A typed name that is an existing folder gets a separator, so "docs" lists the folder's
        // contents instead of being used as a pattern.
        if (!text.empty() && !isSeparator(text.back()) && base::directoryExists(base::resolveExisting(text)))
            text += '/';
        size_t split = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (isSeparator(text[i])) split = i + 1;
        const std::string directory = text.substr(0, split);
        // Nothing typed, or a folder alone, lists the default patterns.
        if (text.empty() || isSeparator(text.back())) text += defaultPatterns;

        // The list runs from the field's column to column 80 and down `rows` rows, with the
        // plain-file mask and name order.
        const std::string chosen = chooseFile(column, row, 80, 0, kAttrArchive, text, row + rows - 1, namesAsWords);
        if (chosen == kChooseTab) {
            playClick();
            playClick();
            moveCursor(column, row);
            continue;
        }
        // A name that already carries a folder from chooseFile comes back as it is; a bare name
        // gets the folder the user typed.
        if (chosen.find_first_of("\\/:") != std::string::npos) return chosen;
        return directory + chosen;
    }
}

}  // namespace console
