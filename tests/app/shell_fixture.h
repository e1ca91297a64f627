// A started application on the headless back end with the program's main
// window created from its stored layout.
#pragma once

#include "app/application.h"
#include "platform/embedded_resources.h"
#include "platform/headless/headless.h"
#include "tests/imaging/png_builder.h"
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RequireDerivedFormResource = true;
        m_application = std::make_unique<TApplication>();
        m_application->Initialize();
    }

    void TearDown() override
    {
        m_application.reset();
        Form1 = nullptr;
        RequireDerivedFormResource = false;
        platform::headless::set_idle_handler(nullptr);
        platform::replace_resource_table(platform::embedded_resources);
    }

    TApplication& application() { return *m_application; }

    // Creates Form1 and shows it, as running the application does.
    void show_main_window()
    {
        m_application->CreateForm<TForm1>(Form1);
        Form1->Show();
        platform::process_messages();
    }

    platform::Window* window() const { return Form1->handle(); }
    std::uint32_t pixel(int x, int y) const { return platform::headless::pixel(window(), x, y); }

    // Puts the PNG into the upper picture area and lets the window repaint.
    void show_logo(png_builder::Bytes const& png)
    {
        Form1->Image1->Picture().load_from_graphic_data("TPortableNetworkGraphic", png);
        platform::process_messages();
    }

private:
    std::unique_ptr<TApplication> m_application;
};

using Rgba = std::array<std::uint8_t, 4>;

// An 8-bit PNG whose pixels come from colour_at(x, y): RGBA (colour type 6)
// with alpha, RGB (colour type 2) without.
inline png_builder::Bytes picture_png(std::uint32_t width, std::uint32_t height, bool alpha,
    std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    using namespace png_builder;
    std::size_t const channels = alpha ? 4 : 3;
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba c = colour_at(x, y);
            pixels.insert(pixels.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(channels));
        }
    }
    return file({ ihdr(width, height, 8, alpha ? 6 : 2), chunk("IDAT", deflate(image_data(pixels, width, height, channels, false))),
        iend() });
}

inline png_builder::Bytes rgba_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    return picture_png(width, height, true, colour_at);
}

inline png_builder::Bytes rgb_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    return picture_png(width, height, false, colour_at);
}

inline std::uint32_t rgb(Rgba c)
{
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}
