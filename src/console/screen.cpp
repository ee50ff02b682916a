/*
 * Keeps the screen as two flat arrays of characters and attributes, indexed row * kColumns +
 * column, with a cursor held relative to a text window. write interprets control bytes and wraps
 * and scrolls inside that window. Every change sets the row's bit in m_dirtyRows, so painting code
 * knows which rows to redraw. Callers give window and cursor positions 1-based; they are stored
 * 0-based.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace console {

Screen::Screen(uint8_t startAttribute) : m_attribute(startAttribute) {
    m_chars.fill(' ');
    m_attrs.fill(startAttribute);
    // Every row starts dirty, so the first paint draws the whole screen. The mask needs kRows
    // below 32 to fit in a uint32_t.
    m_dirtyRows = (1u << kRows) - 1;
}

void Screen::put(int column, int row, uint8_t ch) {
    m_chars[row * kColumns + column] = ch;
    m_attrs[row * kColumns + column] = m_attribute;
}

void Screen::write(std::string_view bytes) {
    const int width = m_window.right - m_window.left + 1;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        switch (b) {
            case 7:
                if (m_bell) m_bell();
                break;
            case 8:
                // Backspace blanks the character it lands on but keeps that cell's attribute. In
                // the window's first column it does nothing and never goes back to the previous
                // line.
                if (m_column > 0) {
                    --m_column;
                    m_chars[absoluteRow() * kColumns + absoluteColumn()] = ' ';
                    markRow(absoluteRow());
                }
                break;
            case 10:
                newLine();
                m_column = 0;
                break;
            case 13:
                m_column = 0;
                break;
            default:
                if (b < 32) break;  // tab and the other control bytes write nothing
                if (m_column >= width) {
                    m_column = 0;
                    newLine();
                }
                put(absoluteColumn(), absoluteRow(), b);
                markRow(absoluteRow());
                ++m_column;
                break;
        }
    }
}

void Screen::newLine() {
    // m_row is window-relative. Above the window's bottom row the cursor simply moves down; on the
    // bottom row the window's contents scroll and m_row stays where it is.
    if (m_window.top + m_row < m_window.bottom) {
        ++m_row;
        return;
    }
    // On the bottom line the window's rows move up one; cells outside it stay where they are.
    const int left = m_window.left, span = m_window.right - m_window.left + 1;
    for (int r = m_window.top; r < m_window.bottom; ++r) {
        // Only the window's span of each row is copied up from the row below. With a window over
        // columns 10..20, only those cells move, and the rest of each row stays as it is.
        std::memcpy(&m_chars[r * kColumns + left], &m_chars[(r + 1) * kColumns + left], span);
        std::memcpy(&m_attrs[r * kColumns + left], &m_attrs[(r + 1) * kColumns + left], span);
        markRow(r);
    }
    std::memset(&m_chars[m_window.bottom * kColumns + left], ' ', span);
    // The new bottom line takes the current attribute, not the attribute of the row that scrolled
    // away.
    std::memset(&m_attrs[m_window.bottom * kColumns + left], m_attribute, span);
    markRow(m_window.bottom);
}

void Screen::moveCursor(int column, int row) {
    // Both axes are clamped into the window: moveCursor(0, 0) lands on the window's top-left cell,
    // and column 200 in a full-width window becomes the last column.
    m_column = std::clamp(column - 1, 0, m_window.right - m_window.left);
    m_row = std::clamp(row - 1, 0, m_window.bottom - m_window.top);
}

void Screen::setTextWindow(int left, int top, int right, int bottom) {
    m_window.left = std::clamp(left - 1, 0, kColumns - 1);
    m_window.top = std::clamp(top - 1, 0, kRows - 1);
    // Right and bottom are clamped to at least left and top, so a window is never empty.
    // setTextWindow(10, 1, 5, 1) gives a one-cell window at column 10, row 1.
    m_window.right = std::clamp(right - 1, m_window.left, kColumns - 1);
    m_window.bottom = std::clamp(bottom - 1, m_window.top, kRows - 1);
    m_column = m_row = 0;
}

void Screen::clearWindow() {
    const int span = m_window.right - m_window.left + 1;
    for (int r = m_window.top; r <= m_window.bottom; ++r) {
        std::memset(&m_chars[r * kColumns + m_window.left], ' ', span);
        std::memset(&m_attrs[r * kColumns + m_window.left], m_attribute, span);
        markRow(r);
    }
    m_column = m_row = 0;
}

void Screen::clearToLineEnd() {
    const int row = absoluteRow();
    for (int c = absoluteColumn(); c <= m_window.right; ++c) put(c, row, ' ');
    markRow(row);
}

void Screen::clearLinesFrom(int row) {
    // Rows are window-relative and moveCursor clamps each one. In a window shorter than the
    // screen, clearing therefore stops at the window's last row.
    const int first = row == -1 ? cursorRow() : row;
    for (int r = first; r <= kRows; ++r) {
        moveCursor(1, r);
        clearToLineEnd();
    }
    moveCursor(1, first);
}

std::string Screen::rowText(int row) const {
    // Unlike moveCursor, the row here is an absolute, 0-based screen row.
    return std::string(reinterpret_cast<const char*>(&m_chars[row * kColumns]), kColumns);
}

}  // namespace console
