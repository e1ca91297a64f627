/*
 * Has libpng read a PNG as RGBA samples and makes from them the entry the suite's table should
 * hold. decode_with_libpng asks for expansion to four channels, reads the rows into one buffer
 * and, once libpng's structures are released, turns the bytes into 16-bit samples.
 * libpng_expectation calls it and writes those samples as a PAM, or reports a failure when there
 * is no result.
 */
#include "tests/imaging/libpng_reference.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace pngsuite {

std::optional<Reference> decode_with_libpng(std::filesystem::path const& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // Quietly: the suite's corrupt files are expected to fail.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    // These pointers do not change after setjmp, so they still hold after a longjmp, and the
    // deletes at the end run on success and failure alike.
    Reference* result = new Reference;
    std::vector<png_byte>* buffer = new std::vector<png_byte>;
    std::vector<png_bytep>* rows = new std::vector<png_bytep>;
    // Set between setjmp and a possible longjmp, hence volatile.
    bool volatile ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        int const colour_type = png_get_color_type(png, info);
        int const depth = png_get_bit_depth(png, info);
        bool const has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        // Expanding already yields alpha from an alpha channel or tRNS, so a filler is added only
        // without both, as the largest value of the expanded depth.
        if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
            png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        result->width = png_get_image_width(png, info);
        result->height = png_get_image_height(png, info);
        result->sixteen_bit = depth == 16;
        result->has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) || has_trns;
        std::size_t const row_bytes = png_get_rowbytes(png, info);
        buffer->resize(row_bytes * result->height);
        for (std::uint32_t y = 0; y < result->height; ++y)
            rows->push_back(buffer->data() + y * row_bytes);
        png_read_image(png, rows->data());
        // Comes last, so an error in an earlier libpng call leaves it false.
        ok = png_get_channels(png, info) == 4;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::optional<Reference> out;
    if (ok) {
        std::size_t const count = std::size_t(result->width) * result->height * 4;
        for (std::size_t i = 0; i < count; ++i) {
            // 16-bit samples lie in the buffer high byte first: 0x12, 0x34 become 0x1234.
            result->rgba.push_back(result->sixteen_bit ? std::uint16_t((*buffer)[2 * i] << 8 | (*buffer)[2 * i + 1])
                                                       : (*buffer)[i]);
        }
        out = std::move(*result);
    }
    delete rows;
    delete buffer;
    delete result;
    return out;
}

Expected libpng_expectation(std::filesystem::path const& path)
{
    std::optional<Reference> const reference = decode_with_libpng(path);
    if (!reference)
        return failed("libpng rejects it");
    std::string pam = pam::header(reference->width, reference->height, reference->sixteen_bit);
    for (std::uint16_t const sample : reference->rgba)
        pam::append_sample(pam, sample, reference->sixteen_bit);
    return loaded(reference->width, reference->height, reference->has_alpha, pam);
}

} // namespace pngsuite
