#pragma once

// The console's 80×25 cells and the rules for writing into them. Every screen of the program
// is built from these operations; the painting happens elsewhere, from the dirty rows.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"

namespace console {

inline constexpr int kColumns = platform::kScreenColumns;
inline constexpr int kRows = platform::kScreenRows;

class Screen {
public:
    explicit Screen(uint8_t startAttribute = 0x0F);

    // Writes bytes at the cursor: 7 beeps, 8 backs up over one cell, 10 starts a new line,
    // 13 returns to column 1, 32..255 are stored; every other control byte (tab too) is
    // ignored. A character written in the last column leaves the cursor past the edge, and
    // only the next printable character wraps.
    void write(std::string_view bytes);

    // 1-based, relative to the text window, clamped into it.
    void moveCursor(int column, int row);
    int cursorColumn() const { return m_column + 1; }
    int cursorRow() const { return m_row + 1; }
    // Absolute, 0-based cursor cell (the column may be one past the window's right edge).
    int absoluteColumn() const { return m_window.left + m_column; }
    int absoluteRow() const { return m_window.top + m_row; }

    // 1-based screen cells; the cursor goes to the window's top-left cell. Bounds outside the
    // screen are brought inside it, so a careless caller cannot write outside the cells.
    void setTextWindow(int left, int top, int right, int bottom);
    void clearWindow();
    void clearToLineEnd();
    // Clears from `row` (1-based, or -1 for the cursor row) to the last row; the cursor ends
    // at column 1 of the first cleared row.
    void clearLinesFrom(int row);

    uint8_t textAttribute() const { return m_attribute; }
    void setTextAttribute(uint8_t attribute) { m_attribute = attribute; }

    uint8_t charAt(int column, int row) const { return m_chars[row * kColumns + column]; }
    uint8_t attrAt(int column, int row) const { return m_attrs[row * kColumns + column]; }
    const uint8_t* chars() const { return m_chars.data(); }
    const uint8_t* attrs() const { return m_attrs.data(); }
    // One row's 80 characters, code page 1252.
    std::string rowText(int row) const;

    struct Window {
        int left = 0, top = 0, right = kColumns - 1, bottom = kRows - 1;
    };
    const Window& textWindow() const { return m_window; }

    // Rows changed since the last call (bit r for row r).
    uint32_t takeDirtyRows() { return std::exchange(m_dirtyRows, 0); }
    // Everything must be painted again (a picture came or went).
    void markAllDirty() { m_dirtyRows = (1u << kRows) - 1; }
    // Called for byte 7.
    void setBell(std::function<void()> bell) { m_bell = std::move(bell); }

private:
    void newLine();
    void put(int column, int row, uint8_t ch);
    void markRow(int row) { m_dirtyRows |= 1u << row; }

    std::array<uint8_t, kColumns * kRows> m_chars;
    std::array<uint8_t, kColumns * kRows> m_attrs;
    uint8_t m_attribute;
    Window m_window;
    int m_column = 0;  // relative to the window, 0-based
    int m_row = 0;
    uint32_t m_dirtyRows = 0;
    std::function<void()> m_bell;
};

}  // namespace console
