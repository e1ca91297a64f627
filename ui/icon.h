// Icons: a group-icon resource with its images, the choice of the image that
// best fits a wanted size, and the decoding of one image (PNG or a 32-bit
// bitmap) into pixels for the window system.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One image of an icon group as the group's entry describes it, with the
// bytes of the icon resource that holds it.
struct IconEntry {
    int width { 0 };   // 1..256; a stored 0 stands for 256
    int height { 0 };
    int bit_count { 0 };
    std::span<std::uint8_t const> data;
};

// Finds the icon resource with the given identifier.
using IconImageFinder = std::function<std::optional<std::span<std::uint8_t const>>(int id)>;

// Reads a group-icon resource: a 6-byte header (reserved 0, type 1, count)
// and 14-byte entries, each paired with its icon resource. Entries past the
// end of the data and entries whose resource is missing are left out; data
// that is not an icon group gives no entries.
std::vector<IconEntry> read_icon_group(std::span<std::uint8_t const> group, IconImageFinder const& find_image);

// The index of the entry that best fits the wanted size: the closest width,
// then the closest height, then the bit depth closest to the screen's; the
// first such entry wins a remaining tie. Nothing when there are no entries.
std::optional<std::size_t> best_icon_image(std::span<IconEntry const> entries, int width, int height,
    int screen_depth);

// Decodes one icon image: a PNG file, or a bitmap (40-byte info header,
// doubled height, 32-bit BGRA rows bottom first, then the 1-bit mask).
// Nothing when the data is malformed or of a kind not read here.
std::optional<platform::IconImage> decode_icon_image(std::span<std::uint8_t const> data);

// An icon: the images of one icon group. Images are decoded only when asked
// for, so that loading costs little at start-up.
class TIcon {
public:
    // Replaces the icon with the group resource of that name and its images;
    // without such a group the icon becomes empty.
    void load_from_resource_name(std::string_view name);
    void assign(std::vector<IconEntry> entries) { m_entries = std::move(entries); }

    bool empty() const { return m_entries.empty(); }
    std::span<IconEntry const> entries() const { return m_entries; }
    // The pixels of entry index; nothing when they cannot be decoded or their
    // size is not the one the entry states.
    std::optional<platform::IconImage> image(std::size_t index) const;

    // What the window system gets: the image best fitting the small size,
    // then the one best fitting the big size, then the others up to
    // largest_size pixels wide, in group order. Images that cannot be decoded
    // are left out and the choice made among the rest.
    std::vector<platform::IconImage> window_images(int screen_depth, int largest_size) const;

    static constexpr int s_small_size = 16;
    static constexpr int s_big_size = 32;

private:
    std::vector<IconEntry> m_entries;
};
