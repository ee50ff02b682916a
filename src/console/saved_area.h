#pragma once

// A piece of the screen kept aside while a widget draws over it: the characters and
// attributes of a rectangle, put back when the saver goes away, whichever way the widget
// ends (a chosen item, Esc, or the window closing under it).

#include <cstdint>
#include <vector>

namespace console {

class SavedArea {
public:
    // Screen cells, 1-based and inclusive, brought inside the screen; an empty rectangle
    // (right < left or bottom < top after that) saves nothing.
    SavedArea(int left, int top, int right, int bottom);
    ~SavedArea();
    SavedArea(SavedArea&& other) noexcept;
    SavedArea& operator=(SavedArea&& other) noexcept;
    SavedArea(const SavedArea&) = delete;
    SavedArea& operator=(const SavedArea&) = delete;

    // Puts the cells back now (once); the text window, cursor and attribute stay as they are.
    void restore();

private:
    int m_left = 1, m_top = 1, m_right = 0, m_bottom = 0;
    std::vector<uint8_t> m_chars;
    std::vector<uint8_t> m_attrs;
    bool m_pending = false;
};

}  // namespace console
