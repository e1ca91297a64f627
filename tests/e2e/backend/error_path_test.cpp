// The X11 back end's protocol errors on a real X server: a request the
// caller must hear about fails as platform::Error with the server's text;
// the failure of any other request is one line on stderr.
#include "backend/backend_test.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class ErrorPathTest : public BackendTest,
                      public ::testing::WithParamInterface<bool> { };

// The server keeps no pixmap wider than 32767 pixels: it refuses the
// upload for want of resources. The upload does not wait for the answer:
// the refusal is thrown when the bitmap is first drawn, once.
TEST_P(ErrorPathTest, ARefusedUploadReachesTheCallerAndNotStderr)
{
    bool const premultiplied = GetParam();
    std::vector<std::uint32_t> const pixels(32768, 0x80402010);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<platform::x11::X11Bitmap> bitmap(
        static_cast<platform::x11::X11Bitmap*>(platform::x11::upload_bitmap(32768, 1, pixels, premultiplied)));
    try {
        bitmap->settle();
        ADD_FAILURE() << "no error";
    } catch (platform::Error const& error) {
        EXPECT_EQ(error.message, "X11: cannot upload the picture: BadAlloc (insufficient resources for operation)");
    }
    EXPECT_NO_THROW(bitmap->settle());
    EXPECT_EQ(bitmap->pixmap, XCB_NONE);
    bitmap.reset();
    platform::x11::sync();
    platform::backend().process_messages();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A refused bitmap that is never drawn goes without a word.
TEST_P(ErrorPathTest, ARefusedUploadNeverDrawnSaysNothing)
{
    std::vector<std::uint32_t> const pixels(32768, 0x80402010);
    ::testing::internal::CaptureStderr();
    delete platform::x11::upload_bitmap(32768, 1, pixels, GetParam());
    platform::x11::sync();
    platform::backend().process_messages();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Drawn before the server has answered for it, a refused bitmap draws
// nothing; the frame goes out, then the paint throws the refusal, once.
TEST_P(ErrorPathTest, ARefusedBitmapDrawnInAPaintIsThrownOnceTheFrameIsOut)
{
    struct Listener : platform::WindowListener {
        void on_paint(platform::Canvas& canvas) override
        {
            canvas.fill_rect({ 0, 0, 64, 48 }, 0x336699);
            canvas.draw_bitmap(bitmap, 0, 0, { 0, 0, 64, 48 });
        }
        void on_close_request() override { }
        platform::Bitmap const* bitmap { nullptr };
    } listener;
    std::vector<std::uint32_t> const pixels(32768, 0x80402010);
    std::unique_ptr<platform::Bitmap> const bitmap(platform::x11::upload_bitmap(32768, 1, pixels, GetParam()));
    listener.bitmap = bitmap.get();
    platform::WindowParams params;
    params.caption = "refused";
    params.client_width = 64;
    params.client_height = 48;
    params.listener = &listener;
    platform::Window* window = platform::backend().create_window(params);
    // No window manager: shown is mapped.
    platform::backend().show_window(window);
    platform::x11::sync();
    ::testing::internal::CaptureStderr();
    try {
        window->paint();
        ADD_FAILURE() << "no error";
    } catch (platform::Error const& error) {
        EXPECT_EQ(error.message, "X11: cannot upload the picture: BadAlloc (insufficient resources for operation)");
    }
    Display* display = XOpenDisplay(s_session->display_name().c_str());
    ASSERT_NE(display, nullptr);
    XImage* shown = XGetImage(display, platform::x11::native_handle(window), 0, 0, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(XGetPixel(shown, 0, 0) & 0xFFFFFF, 0x336699u);
    XDestroyImage(shown);
    XCloseDisplay(display);
    EXPECT_NO_THROW(window->paint());
    platform::x11::sync();
    platform::backend().process_messages();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    platform::backend().destroy_window(window);
}

TEST_P(ErrorPathTest, AnUnrelatedRequestsErrorGoesToStderrAndNotToTheUpload)
{
    bool const premultiplied = GetParam();
    ::testing::internal::CaptureStderr();
    // An id the server never gave out: freeing it fails with BadPixmap. Not
    // read from the server yet when the upload starts.
    platform::x11::xcb.free_pixmap(platform::x11::connection(), 0x1FFFFFFF);
    std::vector<std::uint32_t> const pixels(4 * 3, 0xFF102030);
    std::unique_ptr<platform::Bitmap> bitmap;
    EXPECT_NO_THROW(bitmap.reset(platform::x11::upload_bitmap(4, 3, pixels, premultiplied)));
    platform::x11::sync();
    platform::backend().process_messages();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "X11: request 54 failed: BadPixmap (invalid Pixmap parameter)\n");
}

INSTANTIATE_TEST_SUITE_P(Pictures, ErrorPathTest, ::testing::Values(false, true),
    [](auto const& param_info) { return std::string(param_info.param ? "premultiplied" : "opaque"); });

} // namespace
