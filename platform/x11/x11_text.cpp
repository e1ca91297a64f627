/*
 * Opens a font, then measures and draws UTF-8 text in one colour, through either of two
 * implementations of the same interface. TextFont::open tries Xft first, its functions looked up
 * in a library opened at run time, and falls back to a core X font, whose text is converted to
 * 16-bit characters before each call. Both kinds take the display from g_connection whenever they
 * use it, in their destructors too, so a font must be destroyed before that connection closes.
 * Each makes its drawing object on the first draw, when a target is known.
 */
#include "x11_text.h"

#include "x11_backend.h"

#include <X11/Xft/Xft.h>
#include <dlfcn.h>

#include <string_view>
#include <vector>

namespace platform::x11 {

namespace {

// Read once, by the first call of xft(); a later set_xft_library changes nothing.
char const* s_xft_library = "libXft.so.2";

// The Xft functions the report uses, resolved once from the library opened
// at run time; the library stays loaded for the rest of the process.
struct XftFunctions {
    // decltype takes only the types from the Xft header and evaluates nothing, so the program need
    // not link against the library.
    decltype(&XftFontOpenName) font_open_name;
    decltype(&XftFontClose) font_close;
    decltype(&XftColorAllocValue) color_alloc_value;
    decltype(&XftColorFree) color_free;
    decltype(&XftTextExtentsUtf8) text_extents_utf8;
    decltype(&XftDrawCreate) draw_create;
    decltype(&XftDrawDestroy) draw_destroy;
    decltype(&XftDrawStringUtf8) draw_string_utf8;
};

template<typename Function>
bool resolve(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

XftFunctions const* xft()
{
    // The lambda runs on the first call alone and its result is kept, null included: a failed load
    // is not tried again.
    static XftFunctions const* const functions = []() -> XftFunctions const* {
        if (!s_xft_library)
            return nullptr;
        // RTLD_NOW makes an unresolvable symbol fail here, where the core font can still take
        // over, rather than at a later call.
        void* library = dlopen(s_xft_library, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static XftFunctions table {};
        // One missing function rejects the whole table, so callers need not test single pointers.
        bool const complete = resolve(library, "XftFontOpenName", table.font_open_name)
            && resolve(library, "XftFontClose", table.font_close)
            && resolve(library, "XftColorAllocValue", table.color_alloc_value)
            && resolve(library, "XftColorFree", table.color_free)
            && resolve(library, "XftTextExtentsUtf8", table.text_extents_utf8)
            && resolve(library, "XftDrawCreate", table.draw_create)
            && resolve(library, "XftDrawDestroy", table.draw_destroy)
            && resolve(library, "XftDrawStringUtf8", table.draw_string_utf8);
        return complete ? &table : nullptr;
    }();
    return functions;
}

// Owns the font and the colour from construction on and gives both back in its destructor.
class XftTextFont : public TextFont {
public:
    XftTextFont(XftFunctions const& functions, XftFont* font, XftColor color)
        : m_xft(functions)
        , m_font(font)
        , m_color(color)
    {
        m_ascent = font->ascent;
        m_descent = font->descent;
    }

    ~XftTextFont() override
    {
        Display* display = g_connection.display;
        if (m_draw)
            m_xft.draw_destroy(m_draw);
        m_xft.color_free(display, g_connection.visual, DefaultColormap(display, g_connection.screen), &m_color);
        m_xft.font_close(display, m_font);
    }

    int width(std::string const& text) const override
    {
        XGlyphInfo extents;
        m_xft.text_extents_utf8(g_connection.display, m_font, bytes(text), static_cast<int>(text.size()), &extents);
        // xOff is the advance rather than the width of the ink, so trailing spaces count.
        return extents.xOff;
    }

    void draw(Drawable target, int x, int baseline, std::string const& text) override
    {
        // An XftDraw belongs to one drawable: it is kept while the target stays the same and
        // remade when it changes. m_target starts as None, so the first real target makes one.
        if (target != m_target) {
            if (m_draw)
                m_xft.draw_destroy(m_draw);
            Display* display = g_connection.display;
            m_draw = m_xft.draw_create(display, target, g_connection.visual, DefaultColormap(display, g_connection.screen));
            m_target = target;
        }
        m_xft.draw_string_utf8(m_draw, &m_color, m_font, x, baseline, bytes(text), static_cast<int>(text.size()));
    }

private:
    static FcChar8 const* bytes(std::string const& text) { return reinterpret_cast<FcChar8 const*>(text.data()); }

    XftFunctions const& m_xft;
    XftFont* m_font;
    XftColor m_color;
    Drawable m_target { None };
    XftDraw* m_draw { nullptr };
};

std::unique_ptr<TextFont> open_xft_font(char const* pattern, std::uint32_t rgb)
{
    XftFunctions const* functions = xft();
    if (!functions)
        return nullptr;
    Display* display = g_connection.display;
    XftFont* font = functions->font_open_name(display, g_connection.screen, pattern);
    if (!font)
        return nullptr;
    // Widens 8 bits to the 16 that XRenderColor takes: 0x80 * 0x101 is 0x8080, and 0xFF becomes
    // 0xFFFF, so full intensity stays full.
    auto const channel = [&](int shift) { return static_cast<unsigned short>(((rgb >> shift) & 0xFF) * 0x101); };
    XRenderColor const value { channel(16), channel(8), channel(0), 0xFFFF };
    XftColor color;
    if (!functions->color_alloc_value(display, g_connection.visual, DefaultColormap(display, g_connection.screen), &value, &color)) {
        // No XftTextFont owns the font yet, so it has to be closed here.
        functions->font_close(display, font);
        return nullptr;
    }
    return std::make_unique<XftTextFont>(*functions, font, color);
}

// UTF-8 as the 16-bit characters of a core font: a character beyond them, or
// a byte that starts none, becomes '?'.
std::vector<XChar2b> core_characters(std::string_view text)
{
    std::vector<XChar2b> characters;
    for (std::size_t i = 0; i < text.size();) {
        auto const lead = static_cast<unsigned char>(text[i]);
        int const length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        // The lead byte gives its low bits and each following byte six more. For the bytes E2 82
        // AC: 0x02, then 0x82, then 0x20AC, stored as the pair 0x20, 0xAC.
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Checked before the loop, so that a sequence cut off by the end of the text is not read
        // past it.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            auto const next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!valid) {
            characters.push_back({ 0, '?' });
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still found. E2 82 at the end of the text gives two '?'.
            ++i;
            continue;
        }
        if (code > 0xFFFF)
            code = '?';
        characters.push_back({ static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF) });
        i += length;
    }
    return characters;
}

class CoreTextFont : public TextFont {
public:
    CoreTextFont(XFontStruct* font, std::uint32_t rgb)
        : m_font(font)
        , m_pixel(pixel_for(rgb))
    {
        m_ascent = font->ascent;
        m_descent = font->descent;
    }

    ~CoreTextFont() override
    {
        if (m_gc)
            XFreeGC(g_connection.display, m_gc);
        XFreeFont(g_connection.display, m_font);
    }

    int width(std::string const& text) const override
    {
        // The same conversion as in draw, so the measured width fits what is drawn, '?' included.
        auto const characters = core_characters(text);
        return XTextWidth16(m_font, characters.data(), static_cast<int>(characters.size()));
    }

    void draw(Drawable target, int x, int baseline, std::string const& text) override
    {
        if (!m_gc) {
            // Made on the first target: a context serves drawables of its depth.
            XGCValues values {};
            // Colour and font are stored in the context, so later draws need no further setup.
            values.foreground = m_pixel;
            values.font = m_font->fid;
            m_gc = XCreateGC(g_connection.display, target, GCForeground | GCFont, &values);
        }
        auto const characters = core_characters(text);
        XDrawString16(g_connection.display, target, m_gc, x, baseline, characters.data(), static_cast<int>(characters.size()));
    }

private:
    XFontStruct* m_font;
    unsigned long m_pixel;
    GC m_gc { nullptr };
};

// A Unicode font first; "fixed" is the alias every server knows.
constexpr char const* s_core_fonts[] = { "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed" };

} // namespace

std::unique_ptr<TextFont> TextFont::open(char const* xft_pattern, std::uint32_t rgb)
{
    if (auto font = open_xft_font(xft_pattern, rgb))
        return font;
    for (char const* name : s_core_fonts) {
        // The first name the server can load wins, and the CoreTextFont then frees that font.
        if (XFontStruct* font = XLoadQueryFont(g_connection.display, name))
            return std::make_unique<CoreTextFont>(font, rgb);
    }
    throw error(std::string("cannot open the font ") + xft_pattern + " nor a core font");
}

void set_xft_library(char const* soname)
{
    s_xft_library = soname;
}

} // namespace platform::x11
