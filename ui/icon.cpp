/*
 * Turns icon resources into ARGB pixels for the window system in two stages. Loading only parses
 * the group's directory and pairs each entry with the bytes of its image; pixels are decoded
 * later, on each request, and the icon keeps no decoded copy. Sizes are chosen by the dimensions
 * the directory states, so an image whose decoded size disagrees with its entry counts as
 * undecodable.
 */
#include "ui/icon.h"

#include "imaging/bytes.h"
#include "imaging/png_decoder.h"
#include "ui/picture_argb.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <tuple>

namespace {

// Reads at offsets that the callers have checked against the data's size.
unsigned read16(std::span<std::uint8_t const> data, std::size_t at)
{
    return bytes::read_u16_le(data.data() + at);
}

std::uint32_t read32(std::span<std::uint8_t const> data, std::size_t at)
{
    return bytes::read_u32_le(data.data() + at);
}

std::int32_t read_signed32(std::span<std::uint8_t const> bytes, std::size_t at)
{
    // The bit pattern is kept, so 0xFFFFFFFF reads as -1 and the caller's range checks can reject
    // negative sizes.
    return static_cast<std::int32_t>(read32(bytes, at));
}

constexpr std::size_t s_group_header_size = 6;
constexpr std::size_t s_group_entry_size = 14;
constexpr std::size_t s_bitmap_header_size = 40;

std::optional<platform::IconImage> decode_png_image(std::span<std::uint8_t const> data)
{
    imaging::Picture picture;
    try {
        picture = imaging::decode_png(data);
    } catch (imaging::DecodeError const&) {
        return std::nullopt;
    } catch (std::bad_alloc const&) {
        // An icon is never worth failing for.
        return std::nullopt;
    }
    return platform::IconImage { static_cast<int>(picture.width), static_cast<int>(picture.height), picture_argb(picture) };
}

std::optional<platform::IconImage> decode_bitmap_image(std::span<std::uint8_t const> data)
{
    // The length test has to come first: the reads at fixed offsets here and below check nothing
    // themselves.
    if (data.size() < s_bitmap_header_size || read32(data, 0) != s_bitmap_header_size)
        return std::nullopt;
    std::int32_t const width = read_signed32(data, 4);
    std::int32_t const doubled_height = read_signed32(data, 8);
    unsigned const planes = read16(data, 12);
    unsigned const bit_count = read16(data, 14);
    std::uint32_t const compression = read32(data, 16);
    // The stated height covers the colour rows and the mask rows; a negative
    // one (top row first) does not occur in icons.
    if (width <= 0 || doubled_height < 2 || planes != 1 || bit_count != 32 || compression != 0)
        return std::nullopt;
    // A 32-pixel-high icon states 64: 32 colour rows followed by 32 mask rows.
    std::int32_t const height = doubled_height / 2;

    // Sizes in 64 bits: width and height are below 2^31, so nothing wraps.
    std::uint64_t const pixel_count = std::uint64_t(width) * std::uint64_t(height);
    // Mask rows hold one bit per pixel, padded to a multiple of 4 bytes: width 16 takes 4 bytes,
    // width 48 takes 8.
    std::uint64_t const mask_stride = (std::uint64_t(width) + 31) / 32 * 4;
    std::uint64_t const available = data.size() - s_bitmap_header_size;
    // The first test protects the second: once it passes, 4 * pixel_count is at most available, so
    // the unsigned subtraction cannot wrap. Together they also bound the pixel allocation below by
    // the size of the data. A 32x32 image needs 4096 colour bytes and 128 mask bytes after the
    // header.
    if (pixel_count > available / 4 || mask_stride * std::uint64_t(height) > available - 4 * pixel_count)
        return std::nullopt;

    auto const colours = data.subspan(s_bitmap_header_size, 4 * pixel_count);
    auto const mask = data.subspan(s_bitmap_header_size + 4 * pixel_count, mask_stride * height);
    platform::IconImage image { width, height, std::vector<std::uint32_t>(pixel_count) };
    bool any_alpha = false;
    for (std::int32_t y = 0; y < height; ++y) {
        std::size_t const row = std::size_t(height - 1 - y);  // stored bottom row first
        for (std::int32_t x = 0; x < width; ++x) {
            // Blue, green, red, alpha in memory: 0xAARRGGBB read little-endian.
            std::uint32_t const argb = read32(colours, 4 * (row * width + x));
            any_alpha = any_alpha || (argb >> 24) != 0;
            image.argb[std::size_t(y) * width + x] = argb;
        }
    }
    // An image whose alpha is zero throughout was made for the mask alone:
    // a set mask bit is transparent, a clear one opaque.
    if (!any_alpha) {
        for (std::int32_t y = 0; y < height; ++y) {
            auto const mask_row = mask.subspan(std::size_t(height - 1 - y) * mask_stride, mask_stride);
            for (std::int32_t x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bit: x = 10 tests bit 5 of byte 1.
                bool const transparent = (mask_row[x / 8] >> (7 - x % 8)) & 1;
                std::uint32_t& pixel = image.argb[std::size_t(y) * width + x];
                // A transparent pixel loses its colour as well and becomes 0; an opaque one keeps
                // its colour and gets alpha 255.
                pixel = transparent ? 0 : pixel | 0xff000000;
            }
        }
    }
    return image;
}

} // namespace

std::vector<IconEntry> read_icon_group(std::span<std::uint8_t const> group, IconImageFinder const& find_image)
{
    std::vector<IconEntry> entries;
    if (group.size() < s_group_header_size || read16(group, 0) != 0 || read16(group, 2) != 1)
        return entries;
    std::size_t const stated_count = read16(group, 4);
    // Limits the stated count to the whole entries present: 40 bytes hold (40 - 6) / 14 = 2
    // entries, even if the header states 5.
    std::size_t const count = std::min(stated_count, (group.size() - s_group_header_size) / s_group_entry_size);
    for (std::size_t i = 0; i < count; ++i) {
        auto const entry = group.subspan(s_group_header_size + i * s_group_entry_size, s_group_entry_size);
        auto data = find_image(static_cast<int>(read16(entry, 12)));
        if (!data)
            continue;
        entries.push_back({
            .width = entry[0] ? entry[0] : 256,
            .height = entry[1] ? entry[1] : 256,
            .bit_count = static_cast<int>(read16(entry, 6)),
            .data = *data,
        });
    }
    return entries;
}

std::optional<std::size_t> best_icon_image(std::span<IconEntry const> entries, int width, int height, int screen_depth)
{
    std::optional<std::size_t> best;
    // Tuples compare from left to right, so height counts only between equal width distances and
    // depth only when both tie. For a wanted 16x16, a 24-pixel-wide entry (distance 8) beats a
    // 32-pixel-wide one (distance 16) whatever their depths.
    auto distance = [&](IconEntry const& entry) {
        return std::tuple { std::abs(entry.width - width), std::abs(entry.height - height),
            std::abs(entry.bit_count - screen_depth) };
    };
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!best || distance(entries[i]) < distance(entries[*best]))
            best = i;
    return best;
}

std::optional<platform::IconImage> decode_icon_image(std::span<std::uint8_t const> data)
{
    return bytes::starts_with_png_signature(data) ? decode_png_image(data) : decode_bitmap_image(data);
}

void TIcon::load_from_resource_name(std::string_view name)
{
    m_entries.clear();
    auto group = platform::find_resource(platform::ResourceType::GroupIcon, name);
    if (!group)
        return;
    // The entries hold views of the resource bytes, not copies, so those bytes must stay in place
    // as long as the icon uses them.
    m_entries = read_icon_group(*group, [](int id) { return platform::find_resource(platform::ResourceType::Icon, id); });
}

std::optional<platform::IconImage> TIcon::image(std::size_t index) const
{
    // An index past the last entry throws std::out_of_range; the empty result is kept for images
    // that cannot be used.
    IconEntry const& entry = m_entries.at(index);
    auto image = decode_icon_image(entry.data);
    if (image && (image->width != entry.width || image->height != entry.height))
        return std::nullopt;
    return image;
}

std::vector<platform::IconImage> TIcon::window_images(int screen_depth, int largest_size) const
{
    // The entries still in the running, with their indices in the group.
    std::vector<IconEntry> candidates = m_entries;
    // Runs parallel to candidates: position i in both means the same group entry, so whatever is
    // erased from one must be erased from the other.
    std::vector<std::size_t> indices(m_entries.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;

    std::vector<platform::IconImage> images;
    std::vector<std::size_t> chosen;
    auto choose = [&](int size) {
        // Each round takes the best remaining entry and ends the search if it decodes. It also
        // ends when that entry was already taken for the earlier size, so a group with a single
        // 16-pixel image yields it once, not twice.
        while (auto best = best_icon_image(candidates, size, size, screen_depth)) {
            std::size_t const index = indices[*best];
            if (std::ranges::find(chosen, index) != chosen.end())
                return;
            if (auto decoded = image(index)) {
                images.push_back(std::move(*decoded));
                chosen.push_back(index);
                return;
            }
            // The removal outlasts this call, so an image that failed for the small size is not
            // decoded again for the big one or in the final loop.
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(*best));
            indices.erase(indices.begin() + static_cast<std::ptrdiff_t>(*best));
        }
    };
    choose(s_small_size);
    choose(s_big_size);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        std::size_t const index = indices[i];
        // The width limit applies only to these remaining images; the two chosen above may be
        // wider.
        if (candidates[i].width > largest_size || std::ranges::find(chosen, index) != chosen.end())
            continue;
        if (auto decoded = image(index))
            images.push_back(std::move(*decoded));
    }
    return images;
}
