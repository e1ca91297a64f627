// The core's own bookkeeping, which every back end shares: played on the
// headless back end, whose events come only when a test posts them.
#include "platform/headless/headless.h"
#include "platform/window_core.h"

#include <gtest/gtest.h>

namespace {

namespace headless = platform::headless;

// Plays window events on the headless back end and compares what a listener counts with the state
// the core keeps for its window. The fixture installs a back end and creates one window before a
// test runs, and drops the back end afterwards. A test first posts, shows or invalidates
// something, then calls process_messages, and only then reads the counts, so that a request can be
// told apart from its effect.
struct Listener final : platform::WindowListener {
    void on_paint(platform::Canvas&) override { ++paints; }
    void on_close_request() override { ++close_requests; }
    int paints { 0 };
    int close_requests { 0 };
};

class WindowCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: backend() below hands out what is installed here, and it is
        // initialized before a window is asked of it.
        platform::use_backend(headless::make_backend());
        platform::backend().initialize();
        platform::WindowParams params;
        params.caption = "Core";
        params.client_width = 10;
        params.client_height = 10;
        // The listener belongs to the fixture and is passed by plain pointer. It outlives the back
        // end, because TearDown runs before the fixture's members are destroyed.
        params.listener = &m_listener;
        m_window = platform::backend().create_window(params);
    }
    void TearDown() override
    {
        headless::reset_dialogs();
        platform::use_backend(nullptr);
    }

    Listener m_listener;
    platform::Window* m_window { nullptr };
};

TEST_F(WindowCore, DropsCloseRequestsWhileAReportIsOpen)
{
    auto& backend = platform::backend();
    // The script runs inside show_report, so the close request is both posted and pumped while the
    // report is still open.
    headless::script_dialog([&] {
        headless::post_close_request(m_window);
        backend.process_messages();
        return 0;
    });
    backend.show_report(m_window, platform::Report { "T", "x", { "&OK" }, 0, 0 });
    EXPECT_EQ(m_listener.close_requests, 0);
    EXPECT_FALSE(backend.report_open());

    headless::post_close_request(m_window);
    backend.process_messages();
    // A total of 1, not 2, shows that the earlier request was discarded and not merely held back
    // until the report closed.
    EXPECT_EQ(m_listener.close_requests, 1);
}

TEST_F(WindowCore, AFirstFrameIsDueOnlyWhenAHiddenWindowShows)
{
    auto& backend = platform::backend();
    backend.show_window(m_window);
    EXPECT_TRUE(m_window->first_frame_due());
    backend.process_messages();
    EXPECT_FALSE(m_window->first_frame_due());
    EXPECT_EQ(m_listener.paints, 1);

    backend.show_window(m_window);
    EXPECT_FALSE(m_window->first_frame_due()) << "already on the screen";
    backend.hide_window(m_window);
    backend.show_window(m_window);
    EXPECT_TRUE(m_window->first_frame_due());
}

TEST_F(WindowCore, ARepaintOfAHiddenWindowWaitsUntilItShows)
{
    auto& backend = platform::backend();
    backend.invalidate(m_window);
    backend.process_messages();
    EXPECT_EQ(m_listener.paints, 0);
    EXPECT_TRUE(m_window->paint_pending());
    // A paint is pending here, yet it does not count as work to wake up for. Otherwise a loop that
    // waits and then processes would spin for as long as the window stays hidden.
    EXPECT_FALSE(backend.wait_message(0)) << "nothing can be painted yet";

    backend.show_window(m_window);
    EXPECT_TRUE(backend.wait_message(0));
    backend.process_messages();
    EXPECT_EQ(m_listener.paints, 1);
    EXPECT_FALSE(m_window->paint_pending());
}

TEST_F(WindowCore, DestroyingAWindowTakesItOffTheList)
{
    auto& backend = platform::backend();
    platform::Window* other = backend.create_window({});
    ASSERT_EQ(backend.windows().size(), 2u);
    backend.destroy_window(m_window);
    // Comparing the whole list checks both that the destroyed window is gone and that the other
    // one kept its place.
    EXPECT_EQ(backend.windows(), std::vector<platform::Window*> { other });
}

} // namespace
