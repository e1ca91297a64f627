// The report's text: the font that fontconfig picks, its glyphs rendered by
// FreeType and blended on to a pixel buffer. Both libraries are loaded when
// the first report opens, so that no start-up pays for them.
#pragma once

#include "platform/report/pixel_buffer.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class ReportFont {
public:
    // The font that fontconfig matches to pattern ("sans-serif:pixelsize=12").
    // Throws Error saying why when a library or the font cannot be had.
    static std::unique_ptr<ReportFont> open(char const* pattern);
    ~ReportFont();
    ReportFont(ReportFont const&) = delete;
    ReportFont& operator=(ReportFont const&) = delete;

    // Whole pixels above and below the baseline.
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int line_height() const { return m_ascent + m_descent; }
    // Width in pixels of UTF-8 text: the advance past its end.
    int width(std::string_view text) const;
    // Draws UTF-8 text anti-aliased in rgb, starting at x on the baseline.
    void draw(PixelBuffer& target, int x, int baseline, std::string_view text, std::uint32_t rgb) const;

private:
    struct Face;
    explicit ReportFont(std::unique_ptr<Face> face);

    std::unique_ptr<Face> m_face;
    int m_ascent { 0 };
    int m_descent { 0 };
};

// Loads the two libraries by these names, for the test of a system that
// lacks one; the report itself loads the usual ones once. Throws Error as
// ReportFont::open does.
void load_font_libraries(char const* freetype, char const* fontconfig);

} // namespace platform
