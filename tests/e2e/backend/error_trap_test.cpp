// The X11 back end's error trap on a real X server: it keeps the errors of
// its own requests and leaves earlier ones to the handler before it.
#include "backend/backend_test.h"

#include <vector>

namespace {

std::vector<int> s_outer_errors;

int note_outer_error(Display*, XErrorEvent* event)
{
    s_outer_errors.push_back(event->error_code);
    return 0;
}

class ErrorTrapTest : public BackendTest {
protected:
    void SetUp() override
    {
        s_outer_errors.clear();
        XSetErrorHandler(note_outer_error);
    }

    // An id the server never gave out: freeing it fails with BadPixmap.
    static void free_missing_pixmap() { XFreePixmap(platform::x11::display(), 0x1FFFFFFF); }
};

TEST_F(ErrorTrapTest, AFailedRequestInsideIsThrownWithTheServersText)
{
    platform::x11::ErrorTrap trap;
    free_missing_pixmap();
    try {
        trap.check("cannot free");
        FAIL() << "no error";
    } catch (platform::Error const& error) {
        EXPECT_TRUE(error.message.starts_with("X11: cannot free: BadPixmap")) << error.message;
    }
    EXPECT_TRUE(s_outer_errors.empty());
}

TEST_F(ErrorTrapTest, AnEarlierRequestsErrorStillUnreadGoesToTheHandlerBefore)
{
    // Not read from the server yet when the trap starts.
    free_missing_pixmap();
    {
        platform::x11::ErrorTrap trap;
        XNoOp(platform::x11::display());
        EXPECT_NO_THROW(trap.check("cannot do nothing"));
    }
    EXPECT_EQ(s_outer_errors, std::vector<int> { BadPixmap });
}

TEST_F(ErrorTrapTest, TheHandlerBeforeGetsLaterErrorsBackEvenWithoutACheck)
{
    {
        platform::x11::ErrorTrap trap;
        free_missing_pixmap();
    }
    EXPECT_TRUE(s_outer_errors.empty()) << "the trap's own error, waited for when it ends";
    free_missing_pixmap();
    XSync(platform::x11::display(), False);
    EXPECT_EQ(s_outer_errors, std::vector<int> { BadPixmap });
}

} // namespace
