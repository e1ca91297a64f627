// Writes every image of the program's icon group MAINICON as a PNG file laid
// out as an icon theme, OUTDIR/NxN/apps/NAME.png, for installing as desktop
// theme icons. Reads the icon through the program's own icon loading, so the
// theme icons are exactly the pictures the windows carry.
//
//     export_icon OUTDIR NAME

#include "tools/png_writer.h"
#include "tools/raster.h"
#include "ui/icon.h"

#include <filesystem>
#include <stdexcept>

namespace {

void run(std::filesystem::path const& out_dir, std::string const& name)
{
    TIcon icon;
    icon.load_from_resource_name("MAINICON");
    if (icon.empty())
        throw std::runtime_error("the program has no icon group MAINICON");
    for (std::size_t i = 0; i < icon.entries().size(); ++i) {
        auto const image = icon.image(i);
        if (!image)
            throw std::runtime_error("icon image " + std::to_string(i + 1) + " cannot be decoded");
        std::vector<std::uint8_t> rgba;
        rgba.reserve(image->argb.size() * 4);
        for (std::uint32_t const pixel : image->argb)
            rgba.insert(rgba.end(), { std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel), std::uint8_t(pixel >> 24) });
        auto const size = std::to_string(image->width) + "x" + std::to_string(image->height);
        auto const folder = out_dir / size / "apps";
        std::filesystem::create_directories(folder);
        tools::write_file(folder / (name + ".png"),
            tools::encode_png(image->width, image->height, tools::PngColor::Rgba, rgba));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return tools::generator_main(argc, argv, 3, "OUTDIR NAME", [](auto const& args) {
        if (args.size() != 2)
            throw std::runtime_error("usage: export_icon OUTDIR NAME");
        run(args[0], args[1]);
    });
}
