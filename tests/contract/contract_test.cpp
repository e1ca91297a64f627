// One contract for every back end: the same cases run on the headless back
// end and on the system's own, each through its driver (driver.h). A back
// end that disagrees with another fails the same case.
#include <gtest/gtest.h>

#include "driver.h"
#include "platform/pixels.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace contract {

// Names in the test list rather than bytes.
void PrintTo(DriverEntry const& entry, std::ostream* out)
{
    *out << entry.name;
}

} // namespace contract

namespace {

using namespace std::chrono_literals;
using contract::Driver;
using contract::DriverEntry;
using contract::Pixels;
using contract::Size;
using platform::ReportKey;

std::vector<DriverEntry> drivers()
{
    std::vector<DriverEntry> entries { { "headless", contract::make_headless_driver } };
    for (DriverEntry& entry : contract::native_drivers())
        entries.push_back(std::move(entry));
    return entries;
}

struct Listener : platform::WindowListener {
    void on_paint(platform::Canvas& canvas) override
    {
        ++paints;
        if (draw)
            draw(canvas);
    }
    void on_close_request() override { ++close_requests; }

    std::function<void(platform::Canvas&)> draw;
    int paints { 0 };
    int close_requests { 0 };
};

struct BitmapDeleter {
    void operator()(platform::Bitmap* bitmap) const { platform::backend().destroy_bitmap(bitmap); }
};
using BitmapPointer = std::unique_ptr<platform::Bitmap, BitmapDeleter>;

// A bitmap of these pixels, which it takes a copy of.
BitmapPointer make_bitmap(int width, int height, std::vector<std::uint32_t> const& pixels, bool premultiplied)
{
    auto copy = std::make_unique_for_overwrite<std::uint32_t[]>(pixels.size());
    std::ranges::copy(pixels, copy.get());
    return BitmapPointer(platform::backend().create_bitmap(width, height, std::move(copy), premultiplied));
}

constexpr int s_width = 120;
constexpr int s_height = 80;

// Starts the back end for each case, with one window on it.
class BackendFixture {
protected:
    void start(DriverEntry const& entry)
    {
        m_driver = entry.make();
        m_driver->start();
        platform::WindowParams params;
        params.caption = "contract";
        params.app_title = "contract";
        params.left = 10;
        params.top = 20;
        params.client_width = s_width;
        params.client_height = s_height;
        params.listener = &m_listener;
        m_window = platform::backend().create_window(params);
    }

    void stop()
    {
        if (m_driver)
            m_driver->stop();
    }

    // Runs the event loop until condition holds; false when it still does
    // not after a few seconds.
    bool run_until(std::function<bool()> const& condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            platform::backend().wait_message(20);
            platform::backend().process_messages();
        }
        return true;
    }

    // Runs the event loop for a while, for what may still come.
    void run_for(std::chrono::milliseconds time)
    {
        auto const end = std::chrono::steady_clock::now() + time;
        run_until([&] { return std::chrono::steady_clock::now() >= end; });
    }

    // Shows the window and waits for its first frame.
    void show()
    {
        platform::backend().show_window(m_window);
        ASSERT_TRUE(run_until([&] { return m_listener.paints > 0; })) << "no first frame";
    }

    std::unique_ptr<Driver> m_driver;
    Listener m_listener;
    platform::Window* m_window { nullptr };
};

class ContractTest : public BackendFixture, public ::testing::TestWithParam<DriverEntry> {
protected:
    void SetUp() override { start(GetParam()); }
    void TearDown() override { stop(); }
};

TEST_P(ContractTest, CreatesAWindowHidden)
{
    run_for(100ms);
    EXPECT_FALSE(m_driver->visible(m_window));
    EXPECT_EQ(m_listener.paints, 0);
    EXPECT_FALSE(platform::first_frame_due(m_window));
}

TEST_P(ContractTest, ShowsAWindowAndPaintsItsFirstFrame)
{
    platform::backend().show_window(m_window);
    EXPECT_TRUE(platform::first_frame_due(m_window));
    ASSERT_TRUE(run_until([&] { return m_listener.paints > 0; })) << "no first frame";
    EXPECT_TRUE(m_driver->visible(m_window));
    EXPECT_FALSE(platform::first_frame_due(m_window));
    platform::backend().hide_window(m_window);
    run_for(50ms);
    EXPECT_FALSE(m_driver->visible(m_window));
}

TEST_P(ContractTest, GivesTheClientSizeAsked)
{
    EXPECT_EQ(platform::client_rect(m_window).width(), s_width);
    EXPECT_EQ(platform::client_rect(m_window).height(), s_height);
    if (m_driver->lacks(Driver::Missing::HiddenWindowSize).empty()) {
        EXPECT_EQ(m_driver->client_size(m_window), (Size { s_width, s_height }));
    }
    show();
    EXPECT_EQ(m_driver->client_size(m_window), (Size { s_width, s_height }));
    EXPECT_EQ(platform::client_rect(m_window).width(), s_width);
    EXPECT_EQ(platform::client_rect(m_window).height(), s_height);
    Pixels const shown = m_driver->pixels(m_window);
    EXPECT_EQ(shown.width, s_width);
    EXPECT_EQ(shown.height, s_height);
}

// A premultiplied pixel drawn source-over on an opaque one, rounded as the X
// server rounds: each channel is source + destination * (255 - alpha) / 255
// to the nearest whole number.
struct Blend {
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t expected;
};

Blend const s_blends[] = {
    { 0x336699, 0x00000000, 0x336699 },  // transparent: the destination stays
    { 0x336699, 0xFF102030, 0x102030 },  // opaque: the source
    { 0x336699, 0x80400020, 0x59336C },
    { 0xFFFFFF, 0x01010000, 0xFFFEFE },
    { 0x808080, 0x7F3F3F3F, 0x7F7F7F },
    { 0x0A1B2C, 0xC0806040, 0x82674B },
    { 0xF0F0F0, 0x40102030, 0xC4D4E4 },  // 0xF0 * 0xBF / 255 = 179.8: rounded up
    { 0x010203, 0xFEFDFCFB, 0xFDFCFB },
};

// Copied as they are; alpha plays no part.
std::uint32_t const s_opaque[] = { 0x00123456, 0xFF654321, 0x80ABCDEF, 0x01FEDCBA };

constexpr std::uint32_t s_background = 0x204060;
constexpr std::uint32_t s_block = 0x80A0C0;

TEST_P(ContractTest, PaintsBitmapsOpaqueAndBlended)
{
    std::vector<std::uint32_t> blended;
    for (auto const& blend : s_blends)
        blended.push_back(blend.source);
    // Two rows, so that a bitmap's rows are told apart.
    std::vector<std::uint32_t> opaque(std::begin(s_opaque), std::end(s_opaque));
    opaque.insert(opaque.end(), std::rbegin(s_opaque), std::rend(s_opaque));
    BitmapPointer const opaque_bitmap = make_bitmap(4, 2, opaque, false);
    BitmapPointer const blended_bitmap = make_bitmap(static_cast<int>(blended.size()), 1, blended, true);
    // The top-left 4 x 2 of a picture of 6 x 3 given as its rows of bytes,
    // alpha bytes of every kind among them; drawn opaquely and blended, one
    // pixel left of the window, so that each starts inside a row.
    std::vector<std::uint8_t> rows;
    for (int i = 0; i < 18; ++i) {
        auto const v = static_cast<std::uint8_t>(13 * i);
        rows.insert(rows.end(), { v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2),
                                    static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 0x80 : 0xFF) });
    }
    auto const row_pixel = [&](int x, int y) {
        std::uint8_t const* p = rows.data() + (y * 6 + x) * 4;
        return pixels::argb(p[3], p[0], p[1], p[2]);
    };
    BitmapPointer const rows_bitmap(platform::backend().create_bitmap_of_rows(4, 2, rows.data(), 6 * 4, false));
    BitmapPointer const blended_rows_bitmap(platform::backend().create_bitmap_of_rows(4, 2, rows.data(), 6 * 4, true));
    int const rows_y = 12;
    int const blended_rows_y = 16;
    int const blend_y = 5;
    m_listener.draw = [&](platform::Canvas& canvas) {
        canvas.fill_rect({ 0, 0, s_width, s_height }, s_background);
        canvas.draw_bitmap(opaque_bitmap.get(), 2, 1, { 0, 0, s_width, s_height });
        for (int i = 0; i < static_cast<int>(std::size(s_blends)); ++i)
            canvas.fill_rect({ i, blend_y, i + 1, blend_y + 1 }, s_blends[i].destination);
        canvas.draw_bitmap(blended_bitmap.get(), 0, blend_y, { 0, 0, s_width, s_height });
        canvas.draw_bitmap(rows_bitmap.get(), -1, rows_y, { 0, 0, s_width, s_height });
        canvas.draw_bitmap(blended_rows_bitmap.get(), -1, blended_rows_y, { 0, 0, s_width, s_height });
        // A block of rows away from the left edge, and one cut by the window's.
        canvas.fill_rect({ 10, 10, 13, 13 }, s_block);
        canvas.fill_rect({ s_width - 2, 20, s_width + 5, 22 }, s_block);
    };
    show();

    Pixels const shown = m_driver->pixels(m_window);
    ASSERT_EQ(shown.width, s_width);
    ASSERT_EQ(shown.height, s_height);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown.at(2 + i, 1), s_opaque[i] & 0xFFFFFF) << "opaque, top row, pixel " << i;
        EXPECT_EQ(shown.at(2 + i, 2), s_opaque[3 - i] & 0xFFFFFF) << "opaque, second row, pixel " << i;
    }
    for (int i = 0; i < static_cast<int>(std::size(s_blends)); ++i) {
        EXPECT_EQ(shown.at(i, blend_y), s_blends[i].expected)
            << std::hex << "source 0x" << s_blends[i].source << " on 0x" << s_blends[i].destination;
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::uint32_t const pixel = row_pixel(x + 1, y);
            EXPECT_EQ(shown.at(x, rows_y + y), pixel & 0xFFFFFF) << "rows, pixel " << x << "," << y;
            EXPECT_EQ(shown.at(x, blended_rows_y + y), pixels::blend_over(pixels::premultiply(pixel), s_background))
                << "blended rows, pixel " << x << "," << y;
        }
    }
    // Nothing beyond the bitmaps.
    for (int y : { rows_y, blended_rows_y })
        EXPECT_EQ(shown.at(3, y), s_background);
    EXPECT_EQ(shown.at(0, rows_y + 2), s_background);
    EXPECT_EQ(shown.at(0, blended_rows_y + 2), s_background);
    EXPECT_EQ(shown.at(1, 1), s_background);
    EXPECT_EQ(shown.at(6, 2), s_background);
    EXPECT_EQ(shown.at(2, 3), s_background);
    EXPECT_EQ(shown.at(static_cast<int>(std::size(s_blends)), blend_y), s_background);
    EXPECT_EQ(shown.at(s_width - 1, s_height - 1), s_background);
    for (auto [x, y] : { std::pair(10, 10), std::pair(12, 10), std::pair(10, 12), std::pair(12, 12),
             std::pair(s_width - 2, 20), std::pair(s_width - 1, 21) })
        EXPECT_EQ(shown.at(x, y), s_block) << x << "," << y;
    for (auto [x, y] : { std::pair(9, 11), std::pair(13, 11), std::pair(11, 9), std::pair(11, 13),
             std::pair(s_width - 3, 21), std::pair(s_width - 1, 22) })
        EXPECT_EQ(shown.at(x, y), s_background) << x << "," << y;
}

TEST_P(ContractTest, AnInvalidatedWindowIsRepaintedOnce)
{
    std::uint32_t colour = 0x102030;
    m_listener.draw = [&](platform::Canvas& canvas) { canvas.fill_rect({ 0, 0, s_width, s_height }, colour); };
    show();
    run_for(50ms);
    ASSERT_EQ(m_listener.paints, 1);
    ASSERT_EQ(m_driver->pixels(m_window).at(s_width / 2, s_height / 2), colour);

    colour = 0xA0B0C0;
    platform::backend().invalidate(m_window);
    platform::backend().invalidate(m_window);
    ASSERT_TRUE(run_until([&] { return m_listener.paints > 1; })) << "no repaint";
    run_for(50ms);
    EXPECT_EQ(m_listener.paints, 2) << "two invalidations merge into one repaint";
    Pixels const shown = m_driver->pixels(m_window);
    EXPECT_EQ(shown.at(0, 0), colour);
    EXPECT_EQ(shown.at(s_width - 1, s_height - 1), colour);
}

TEST_P(ContractTest, ACloseRequestReachesTheListener)
{
    show();
    m_driver->request_close(m_window);
    EXPECT_TRUE(run_until([&] { return m_listener.close_requests > 0; })) << "no close request";
    run_for(50ms);
    EXPECT_EQ(m_listener.close_requests, 1);
    // Closing is the listener's decision: the window is still there.
    EXPECT_TRUE(m_driver->visible(m_window));
}

// A test pattern with every channel in play, transparent and translucent
// pixels among them; colours not premultiplied.
platform::IconImage icon_image(int size, std::uint32_t seed)
{
    platform::IconImage image { size, size, {} };
    for (int i = 0; i < size * size; ++i) {
        std::uint32_t const alpha = (i % 4 == 0) ? 0xFF : (i % 4 == 1) ? 0x80 : (i % 4 == 2) ? 0x00 : 0x20;
        std::uint32_t const colour = (seed + static_cast<std::uint32_t>(i) * 0x010305) & 0xFFFFFF;
        image.argb.push_back(alpha << 24 | colour);
    }
    return image;
}

TEST_P(ContractTest, IconsReachTheWindowSystemWithSendIcons)
{
    if (std::string const reason = m_driver->lacks(Driver::Missing::WindowIcon); !reason.empty())
        GTEST_SKIP() << reason;
    std::vector<platform::IconImage> const images { icon_image(16, 0x102030), icon_image(32, 0xC08040) };
    platform::backend().set_icon(m_window, std::make_shared<std::vector<platform::IconImage> const>(images));
    EXPECT_NE(m_driver->icon(m_window), images) << "sent before send_icons";
    platform::backend().send_icons();
    EXPECT_EQ(m_driver->icon(m_window), images);

    platform::backend().set_icon(m_window, nullptr);
    platform::backend().send_icons();
    EXPECT_TRUE(m_driver->icon(m_window).empty());
}

// The report as the application shell words one, with a default button that
// is neither the first nor the cancel button, so that each way of answering
// gives an answer of its own.
platform::Report const s_report { "Contract", "Something went wrong.\nGo on?", { "&Retry", "&Ignore", "&Abort" }, 1, 0 };

struct ReportCase {
    char const* name;
    contract::ReportInput input;
    int expected;
};

void PrintTo(ReportCase const& report_case, std::ostream* out)
{
    *out << report_case.name;
}

using Name = ReportKey::Name;

ReportCase const s_report_cases[] = {
    { "Enter", { { { Name::Enter } } }, 1 },
    { "Space", { { { Name::Space } } }, 1 },
    { "Escape", { { { Name::Escape } } }, 0 },
    { "TabEnter", { { { Name::Tab }, { Name::Enter } } }, 2 },
    { "AccessKey", { { { Name::Letter, 'a' } } }, 2 },
    { "AltAccessKey", { { { Name::Letter, 'a', true } } }, 2 },
    { "AltF4", { { { Name::F4, 0, true } } }, 0 },
    { "CloseBox", { {}, true }, 0 },
};

class ReportContractTest : public BackendFixture,
                           public ::testing::TestWithParam<std::tuple<DriverEntry, ReportCase>> {
protected:
    void SetUp() override
    {
        start(std::get<0>(GetParam()));
        show();
    }
    void TearDown() override { stop(); }
};

TEST_P(ReportContractTest, IsAnsweredAsTheUserChose)
{
    ReportCase const& report_case = std::get<1>(GetParam());
    if (std::string const reason = m_driver->cannot_play(report_case.input); !reason.empty())
        GTEST_SKIP() << reason;
    EXPECT_EQ(m_driver->answer_report(m_window, s_report, report_case.input), report_case.expected);
    // The window under it takes nothing of the report's input.
    EXPECT_EQ(m_listener.close_requests, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractTest, ::testing::ValuesIn(drivers()),
    [](auto const& entry) { return entry.param.name; });

INSTANTIATE_TEST_SUITE_P(Backends, ReportContractTest,
    ::testing::Combine(::testing::ValuesIn(drivers()), ::testing::ValuesIn(s_report_cases)), [](auto const& entry) {
        return std::get<0>(entry.param).name + "_" + std::get<1>(entry.param).name;
    });

} // namespace
