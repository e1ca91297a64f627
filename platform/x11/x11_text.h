// Text for the report: drawn with Xft, which is loaded when the first report
// opens (with fontconfig and FreeType behind it, it would otherwise cost every
// start), or with a core X font when Xft cannot be loaded, so that a report
// is never lost.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::x11 {

class TextFont {
public:
    virtual ~TextFont() = default;

    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    // Width in pixels of UTF-8 text: the advance past its end.
    virtual int width(std::string const& text) const = 0;
    // Draws UTF-8 text on target, in the colour given when opening.
    virtual void draw(Drawable target, int x, int baseline, std::string const& text) = 0;

    // The Xft font of that pattern, else a core font; throws platform::Error
    // when neither opens.
    static std::unique_ptr<TextFont> open(char const* xft_pattern, std::uint32_t rgb);

protected:
    int m_ascent { 0 };
    int m_descent { 0 };
};

// For the tests of the core-font text: the library taken for Xft (nullptr:
// none, as on a system without it).
void set_xft_library(char const* soname);

} // namespace platform::x11
