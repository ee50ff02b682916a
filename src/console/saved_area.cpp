#include "console/saved_area.h"

#include <algorithm>
#include <string>
#include <utility>

#include "console/console.h"

namespace console {

SavedArea::SavedArea(int left, int top, int right, int bottom)
    : m_left(std::max(left, 1)), m_top(std::max(top, 1)), m_right(std::min(right, kColumns)),
      m_bottom(std::min(bottom, kRows)) {
    if (m_right < m_left || m_bottom < m_top) return;
    const Screen& s = screen();
    for (int r = m_top - 1; r < m_bottom; ++r)
        for (int c = m_left - 1; c < m_right; ++c) {
            m_chars.push_back(s.charAt(c, r));
            m_attrs.push_back(s.attrAt(c, r));
        }
    m_pending = true;
}

SavedArea::~SavedArea() {
    // Destructors run while the window closes too; restoring is only writing cells.
    restore();
}

SavedArea::SavedArea(SavedArea&& other) noexcept
    : m_left(other.m_left), m_top(other.m_top), m_right(other.m_right), m_bottom(other.m_bottom),
      m_chars(std::move(other.m_chars)), m_attrs(std::move(other.m_attrs)),
      m_pending(std::exchange(other.m_pending, false)) {}

SavedArea& SavedArea::operator=(SavedArea&& other) noexcept {
    if (this != &other) {
        restore();
        m_left = other.m_left, m_top = other.m_top, m_right = other.m_right, m_bottom = other.m_bottom;
        m_chars = std::move(other.m_chars);
        m_attrs = std::move(other.m_attrs);
        m_pending = std::exchange(other.m_pending, false);
    }
    return *this;
}

void SavedArea::restore() {
    if (!std::exchange(m_pending, false) || !consoleCreated()) return;
    // The cells are screen cells, so they are written with the whole screen as the window;
    // the caller's window, cursor and colours come back afterwards.
    const Screen::Window window = screen().textWindow();
    const int column = cursorColumn(), row = cursorRow();
    const uint8_t attribute = textAttribute();
    setTextWindow(1, 1, kColumns, kRows);
    const int width = m_right - m_left + 1;
    for (int r = 0; r <= m_bottom - m_top; ++r) {
        // Each run of cells with one attribute is written in one go.
        int c = 0;
        while (c < width) {
            const uint8_t attr = m_attrs[r * width + c];
            int end = c;
            std::string run;
            while (end < width && m_attrs[r * width + end] == attr) run += static_cast<char>(m_chars[r * width + end++]);
            setForeColor(attr & 15);
            setBackColor(attr >> 4);
            moveCursor(m_left + c, m_top + r);
            write(run);
            c = end;
        }
    }
    setTextWindow(window.left + 1, window.top + 1, window.right + 1, window.bottom + 1);
    setForeColor(attribute & 15);
    setBackColor(attribute >> 4);
    moveCursor(column, row);
}

}  // namespace console
