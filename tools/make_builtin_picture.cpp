// Draws the built-in picture of the main window: a green disc on a blue one on
// white, with two lines of bold white lettering, 184 x 181 RGB.
//
//     make_builtin_picture OUTPUT.png [FONT.ttf]
//
// Run by hand (or the "artwork" target); the build uses the committed file.

#include "tools/png_writer.h"
#include "tools/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr int s_width = 184;
constexpr int s_height = 181;
constexpr char const* s_default_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The box the lettering must stay inside, inclusive pixel bounds.
constexpr int s_text_left = 42, s_text_top = 71, s_text_right = 141, s_text_bottom = 108;

struct Ellipse {
    // Spans pixels left..right and top..bottom inclusive.
    int left, top, right, bottom;
    bool contains(double x, double y) const
    {
        double const rx = (right + 1 - left) / 2.0, ry = (bottom + 1 - top) / 2.0;
        double const dx = (x - left - rx) / rx, dy = (y - top - ry) / ry;
        return dx * dx + dy * dy <= 1;
    }
};

// One line of text as 8-bit coverage with its ink bounds relative to the pen
// origin on the baseline.
struct TextLine {
    int left { 0 }, top { 0 }, right { 0 }, bottom { 0 };  // ink box, exclusive right/bottom
    std::vector<std::uint8_t> coverage;                   // (right-left) x (bottom-top)
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

void check(FT_Error error, char const* what)
{
    if (error)
        throw std::runtime_error(std::string(what) + " failed with FreeType error " + std::to_string(error));
}

TextLine render_line(FT_Face face, std::string const& text)
{
    struct Placed {
        int x, y, w, h, pitch;
        std::vector<std::uint8_t> bits;
    };
    std::vector<Placed> glyphs;
    int pen = 0;
    FT_UInt previous = 0;
    TextLine line { 1 << 20, 1 << 20, -(1 << 20), -(1 << 20), {} };
    for (unsigned char c : text) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen += static_cast<int>(kern.x >> 6);
        }
        // Light hinting snaps the horizontal stems to whole rows, keeping the
        // tops and baselines of the capitals crisp.
        check(FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT), "FT_Load_Glyph");
        check(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), "FT_Render_Glyph");
        FT_Bitmap const& bitmap = face->glyph->bitmap;
        Placed placed { pen + face->glyph->bitmap_left, -face->glyph->bitmap_top, static_cast<int>(bitmap.width),
            static_cast<int>(bitmap.rows), bitmap.pitch, {} };
        for (unsigned row = 0; row < bitmap.rows; ++row)
            placed.bits.insert(placed.bits.end(), bitmap.buffer + row * bitmap.pitch,
                bitmap.buffer + row * bitmap.pitch + bitmap.width);
        line.left = std::min(line.left, placed.x);
        line.top = std::min(line.top, placed.y);
        line.right = std::max(line.right, placed.x + placed.w);
        line.bottom = std::max(line.bottom, placed.y + placed.h);
        glyphs.push_back(std::move(placed));
        pen += static_cast<int>((face->glyph->advance.x + 32) >> 6);
        previous = index;
    }
    line.coverage.assign(static_cast<std::size_t>(line.width()) * line.height(), 0);
    for (auto const& g : glyphs)
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                auto& dst = line.coverage[(g.y + y - line.top) * line.width() + (g.x + x - line.left)];
                dst = std::max<std::uint8_t>(dst, g.bits[y * g.w + x]);
            }
    return line;
}

void draw_line(tools::Canvas& canvas, TextLine const& line, int left, int top)
{
    for (int y = 0; y < line.height(); ++y)
        for (int x = 0; x < line.width(); ++x)
            canvas.blend(left + x, top + y, tools::rgb_hex(0xFFFFFF), line.coverage[y * line.width() + x] / 255.0);
}

void run(std::string const& output, std::string const& font_path)
{
    tools::Canvas canvas(s_width, s_height, tools::rgb_hex(0xFFFFFF));

    Ellipse const blue { 8, 10, 175, 169 };
    Ellipse const green { 10, 17, 163, 162 };
    auto solid = [](std::uint32_t rgb) { return [rgb](double, double) { return tools::rgb_hex(rgb); }; };
    canvas.fill([&](double x, double y) { return blue.contains(x, y); }, solid(0x0099FF), 16);
    canvas.fill([&](double x, double y) { return green.contains(x, y); }, solid(0x33CC33), 16);

    FT_Library library;
    check(FT_Init_FreeType(&library), "FT_Init_FreeType");
    FT_Face face;
    check(FT_New_Face(library, font_path.c_str(), 0, &face), "FT_New_Face");
    check(FT_Set_Pixel_Sizes(face, 0, 22), "FT_Set_Pixel_Sizes");
    TextLine const lines[2] = { render_line(face, "LOGO"), render_line(face, "VIEW") };
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Both lines centred on the green disc's middle; the first starts at the
    // top of the box, the second ends at its bottom.
    double const centre_x = (green.left + green.right + 1) / 2.0;
    int const tops[2] = { s_text_top, s_text_bottom + 1 - lines[1].height() };
    for (int i = 0; i < 2; ++i) {
        int const left = static_cast<int>(std::lround(centre_x - lines[i].width() / 2.0));
        if (left < s_text_left || left + lines[i].width() - 1 > s_text_right || tops[i] + lines[i].height() - 1 > s_text_bottom
            || (i == 1 && tops[1] <= tops[0] + lines[0].height()))
            throw std::runtime_error("the lettering does not fit its box");
        draw_line(canvas, lines[i], left, tops[i]);
        std::printf("line %d: x %d-%d, y %d-%d\n", i + 1, left, left + lines[i].width() - 1, tops[i],
            tops[i] + lines[i].height() - 1);
    }

    tools::PngText const software[] = { { "Software", "logoview make_builtin_picture" } };
    auto png = tools::encode_png(s_width, s_height, tools::PngColor::Rgb, canvas.rgb8(), software);
    tools::write_file(output, png);
}

} // namespace

int main(int argc, char** argv)
{
    return tools::generator_main(argc, argv, 3, "OUTPUT.png [FONT.ttf]",
        [](auto const& args) { run(args[0], args.size() > 1 ? args[1] : s_default_font); });
}
