/*
 * Draws the report's text with fontconfig and FreeType, both opened at run time. Opening a font
 * starts the libraries once for the process, lets fontconfig choose a font file for a name
 * pattern, and has FreeType open that file at the matched pixel size. Measuring and drawing then
 * decode UTF-8 one code point at a time and take each glyph from a cache kept with the font, which
 * renders a glyph when it is first asked for. Library or font trouble throws an Error, while a
 * glyph that cannot be rendered only leaves a gap.
 */
#include "platform/report/report_font.h"

#include "platform/shared_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr char const* s_freetype_library = "libfreetype.so.6";
constexpr char const* s_fontconfig_library = "libfontconfig.so.1";

[[noreturn]] void fail(std::string const& why)
{
    throw Error { "Report text: " + why };
}

// The functions the report calls, resolved from the libraries opened at run
// time; they stay loaded for the rest of the process. Calls go through
// f.fc.Name(...) for FcName(...) and f.ft.Name(...) for FT_Name(...).
#define LOGOVIEW_FONTCONFIG_FUNCTIONS(X) \
    X(InitLoadConfigAndFonts) \
    X(NameParse) \
    X(ConfigSubstitute) \
    X(DefaultSubstitute) \
    X(FontMatch) \
    X(PatternGetString) \
    X(PatternGetInteger) \
    X(PatternGetDouble) \
    X(PatternDestroy)

#define LOGOVIEW_FREETYPE_FUNCTIONS(X) \
    X(Init_FreeType) \
    X(New_Face) \
    X(Set_Pixel_Sizes) \
    X(Get_Char_Index) \
    X(Load_Glyph) \
    X(Render_Glyph) \
    X(Done_Face)

struct Fontconfig {
// decltype takes each pointer's exact type from the library's header without calling or linking
// the function itself.
#define LOGOVIEW_FONTCONFIG_MEMBER(name) decltype(&::Fc##name) name { nullptr };
    LOGOVIEW_FONTCONFIG_FUNCTIONS(LOGOVIEW_FONTCONFIG_MEMBER)
#undef LOGOVIEW_FONTCONFIG_MEMBER
};

struct Freetype {
#define LOGOVIEW_FREETYPE_MEMBER(name) decltype(&::FT_##name) name { nullptr };
    LOGOVIEW_FREETYPE_FUNCTIONS(LOGOVIEW_FREETYPE_MEMBER)
#undef LOGOVIEW_FREETYPE_MEMBER
};

// load() fills only the two function tables; config and freetype stay null until libraries()
// starts both libraries.
struct FontLibraries {
    Fontconfig fc;
    Freetype ft;
    FcConfig* config { nullptr };
    FT_Library freetype { nullptr };
};

FontLibraries load(char const* freetype_name, char const* fontconfig_name)
{
    FontLibraries f {};
    SharedLibrary const fontconfig(fontconfig_name, "Report text");
    SharedLibrary const freetype(freetype_name, "Report text");
#define LOGOVIEW_FONTCONFIG_RESOLVE(name) fontconfig.resolve("Fc" #name, f.fc.name);
    LOGOVIEW_FONTCONFIG_FUNCTIONS(LOGOVIEW_FONTCONFIG_RESOLVE)
#undef LOGOVIEW_FONTCONFIG_RESOLVE
#define LOGOVIEW_FREETYPE_RESOLVE(name) freetype.resolve("FT_" #name, f.ft.name);
    LOGOVIEW_FREETYPE_FUNCTIONS(LOGOVIEW_FREETYPE_RESOLVE)
#undef LOGOVIEW_FREETYPE_RESOLVE
    return f;
}

// Loaded and started by the first report; a failure is tried again by the
// next.
FontLibraries const& libraries()
{
    // An exception leaving the lambda keeps the static uninitialised, so the next call runs it
    // again; after a success the same object serves every later call.
    static FontLibraries const loaded = [] {
        FontLibraries f = load(s_freetype_library, s_fontconfig_library);
        f.config = f.fc.InitLoadConfigAndFonts();
        if (!f.config)
            fail("fontconfig cannot read its configuration");
        if (FT_Error const error = f.ft.Init_FreeType(&f.freetype))
            fail("FreeType cannot start (error " + std::to_string(error) + ")");
        return f;
    }();
    return loaded;
}

// The next code point of UTF-8 text from at, which moves past it; a byte
// that starts no valid sequence reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& at)
{
    // The caller must make sure that at is below text.size().
    auto const lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte 0x80.
    int const length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && at + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
        auto const next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        valid = (next & 0xC0) == 0x80;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC,
        // the euro sign.
        code = code << 6 | (next & 0x3F);
    }
    if (!valid) {
        // Only one byte is skipped, so the text after a broken sequence is still read: C3 41 gives
        // U+FFFD and then A.
        ++at;
        return 0xFFFD;
    }
    at += static_cast<std::size_t>(length);
    return code;
}

// A glyph rendered once: its coverage bitmap and where it sits.
struct Glyph {
    int advance { 0 };
    int left { 0 };  // from the pen to the bitmap's left edge
    int top { 0 };   // from the baseline up to the bitmap's top edge
    int width { 0 };
    int height { 0 };
    std::vector<std::uint8_t> coverage;
};

} // namespace

// An open FreeType face together with the glyphs already rendered from it at its one size.
struct ReportFont::Face {
    FontLibraries const& ft;
    FT_Face face { nullptr };
    // Grows by one entry per distinct code point and is never trimmed; adding entries does not
    // move the others, so references handed out earlier stay valid.
    std::unordered_map<char32_t, Glyph> glyphs;

    ~Face()
    {
        if (face)
            ft.ft.Done_Face(face);
    }

    Glyph const& glyph(char32_t code)
    {
        auto const found = glyphs.find(code);
        if (found != glyphs.end())
            return found->second;
        // The entry exists before anything is rendered, so a failed glyph is remembered as it
        // stands and not tried again.
        Glyph& glyph = glyphs[code];
        // Light hinting keeps the outlines' shapes and snaps them only
        // vertically, as the desktop's text is usually drawn; a glyph that
        // fails to render takes its place empty rather than losing the text.
        FT_UInt const index = ft.ft.Get_Char_Index(face, code);
        if (ft.ft.Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0)
            return glyph;
        FT_GlyphSlot const slot = face->glyph;
        // Advances are in 1/64 pixel and rounded to the nearest whole one: 480 (7.5 pixels) gives
        // 512 >> 6 = 8. Set before rendering, so a glyph whose rendering fails still moves the
        // pen.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (ft.ft.Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return glyph;
        // The slot belongs to the face and is overwritten by the next glyph loaded, so the bitmap
        // has to be copied out.
        FT_Bitmap const& bitmap = slot->bitmap;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        for (int row = 0; row < glyph.height; ++row) {
            // pitch is the distance in bytes between rows and may differ from the width; the copy
            // is packed without padding.
            std::uint8_t const* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::copy_n(source, glyph.width, glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
        }
        return glyph;
    }
};

// Loads both libraries under the given names and drops the result: it shows by an Error whether
// they can be loaded, without starting either or touching what libraries() keeps.
void load_font_libraries(char const* freetype, char const* fontconfig)
{
    load(freetype, fontconfig);
}

std::unique_ptr<ReportFont> ReportFont::open(char const* pattern)
{
    FontLibraries const& ft = libraries();
    FcPattern* wanted = ft.fc.NameParse(reinterpret_cast<FcChar8 const*>(pattern));
    if (!wanted)
        fail(std::string("fontconfig cannot read the font name ") + pattern);
    // Both substitutions must come before FontMatch: they add the user's configured rules and the
    // defaults for whatever the pattern leaves open.
    ft.fc.ConfigSubstitute(ft.config, wanted, FcMatchPattern);
    ft.fc.DefaultSubstitute(wanted);
    FcResult result;
    FcPattern* match = ft.fc.FontMatch(ft.config, wanted, &result);
    ft.fc.PatternDestroy(wanted);
    if (!match)
        fail(std::string("fontconfig finds no font for ") + pattern);

    FcChar8* file = nullptr;
    int index = 0;
    // This size and index 0 stand when the match does not name its own.
    double pixel_size = 12;
    std::string path;
    if (ft.fc.PatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<char const*>(file);
    ft.fc.PatternGetInteger(match, FC_INDEX, 0, &index);
    ft.fc.PatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixel_size);
    ft.fc.PatternDestroy(match);
    if (path.empty())
        fail(std::string("fontconfig finds no font file for ") + pattern);

    // Owned from here on, so an Error thrown further down still closes an opened face.
    auto face = std::make_unique<Face>(ft);
    if (FT_Error const error = ft.ft.New_Face(ft.freetype, path.c_str(), index, &face->face)) {
        // Nothing was opened, so the destructor must find null and not call Done_Face.
        face->face = nullptr;
        fail("FreeType cannot open " + path + " (error " + std::to_string(error) + ")");
    }
    // Width 0 means the same as the height; a size of 12.5 is rounded to 13.
    if (FT_Error const error = ft.ft.Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixel_size + 0.5)))
        fail("FreeType cannot size " + path + " (error " + std::to_string(error) + ")");
    return std::unique_ptr<ReportFont>(new ReportFont(std::move(face)));
}

ReportFont::ReportFont(std::unique_ptr<Face> face)
    : m_face(std::move(face))
{
    // Metrics are in 1/64 pixel and rounded up so that no part of a line is cut off: an ascender
    // of 705 gives 12. The descender is negative below the baseline, so -180 gives a descent of 3.
    FT_Size_Metrics const& metrics = m_face->face->size->metrics;
    m_ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    m_descent = static_cast<int>((-metrics.descender + 63) >> 6);
}

ReportFont::~ReportFont() = default;

// Adds up the same whole-pixel advances that draw() moves by, so a measured width matches the
// drawn text; there is no kerning, and empty text gives 0.
int ReportFont::width(std::string_view text) const
{
    int width = 0;
    for (std::size_t at = 0; at < text.size();)
        width += m_face->glyph(next_code_point(text, at)).advance;
    return width;
}

void ReportFont::draw(PixelBuffer& target, int x, int baseline, std::string_view text, std::uint32_t rgb) const
{
    for (std::size_t at = 0; at < text.size();) {
        Glyph const& glyph = m_face->glyph(next_code_point(text, at));
        int const left = x + glyph.left;
        // Rows count downwards while glyph.top counts up from the baseline: with the baseline at
        // 20 and a top of 9, the bitmap starts at row 11.
        int const top = baseline - glyph.top;
        for (int row = 0; row < glyph.height; ++row) {
            // blend() ignores pixels outside the target, so text may run over its edges.
            for (int column = 0; column < glyph.width; ++column)
                target.blend(left + column, top + row, rgb, glyph.coverage[static_cast<std::size_t>(row * glyph.width + column)]);
        }
        x += glyph.advance;
    }
}

} // namespace platform
