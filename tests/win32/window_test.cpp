// The Win32 windows read back inside the process: what the system made of
// the class, styles, owner, rectangles, icons, painting, close requests,
// minimising and the report dialog.
#include "platform/report/report_layout.h"
#include "platform/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::win32::native_handle;

// The report the application shell makes: OK first, the default; closing
// answers OK.
platform::Report const s_report { "viewer", "Text.", { "&OK", "Abort" }, 0, 0 };
// Answers are indexes into the report's buttons, not the command ids such as IDOK that the
// dialog's controls carry.
constexpr int s_ok = 0;
constexpr int s_abort = 1;

// Stands in for the program behind a window: it paints with whatever function a test sets and
// counts the close requests it gets.
struct Listener final : platform::WindowListener {
    std::function<void(platform::Canvas&)> paint;
    int close_requests { 0 };
    bool throw_on_close { false };

    void on_paint(platform::Canvas& canvas) override
    {
        // A test that sets no paint function still gets paint messages, and calling an empty
        // std::function would throw.
        if (paint)
            paint(canvas);
    }
    void on_close_request() override
    {
        // Counted before the throw, so a request that fails is counted as well.
        ++close_requests;
        if (throw_on_close)
            throw std::runtime_error("close failed");
    }
};

std::wstring class_name(HWND hwnd)
{
    wchar_t name[64] = {};
    // At most 63 characters and the terminator fit. If the call fails, the zeroed buffer gives an
    // empty string.
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring caption(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

// 0xRRGGBB of a pixel of the window's last frame.
std::uint32_t frame_pixel(platform::Window* window, int x, int y)
{
    // Read from the window's back buffer, not from the screen, so other windows lying over it do
    // not matter. A COLORREF holds red in its lowest byte: pure red is 0x0000FF there and comes
    // back as 0xFF0000. A point outside the buffer gives CLR_INVALID, which reads as white,
    // 0xFFFFFF.
    COLORREF const color = GetPixel(platform::win32::native(window)->back_dc, x, y);
    return std::uint32_t(GetRValue(color)) << 16 | std::uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

// Every test gets a fresh backend with both windows created but not shown. The application window
// owns the main window, and each has its own listener, so a test can tell which of them was
// addressed.
class Win32Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            start();
        } catch (platform::Error const& error) {
            // A fatal failure in SetUp keeps the test body from running with null windows;
            // TearDown still runs.
            FAIL() << error.message;
        }
    }

    void start()
    {
        m_backend.initialize();
        // Made before the main window, which needs it as its owner.
        m_application = m_backend.create_application_window("viewer", &m_application_listener);
        platform::WindowParams params;
        params.caption = "Form1";
        // The client area spans 248 pixels from about here, ending near -1199: left of the primary
        // screen, and visible only if another monitor lies there.
        params.left = -1447;
        params.top = 192;
        params.client_width = 248;
        params.client_height = 424;
        params.app_title = "viewer";
        params.owner = m_application;
        params.listener = &m_listener;
        m_window = m_backend.create_window(params);
    }

    // Called while the listeners still exist. They are declared after the backend and so are
    // destroyed before it, which would be too late for any call the backend makes to them while
    // closing down.
    void TearDown() override { m_backend.finalize(); }

    HWND main_hwnd() const { return native_handle(m_window); }
    HWND application_hwnd() const { return native_handle(m_application); }

    platform::win32::Win32Backend m_backend;
    Listener m_application_listener;
    Listener m_listener;
    platform::Window* m_application { nullptr };
    platform::Window* m_window { nullptr };
};

TEST_F(Win32Window, MainWindowHasTheFrameStylesOwnerAndPlacement)
{
    HWND const hwnd = main_hwnd();
    EXPECT_EQ(class_name(hwnd), L"Window");
    EXPECT_EQ(caption(hwnd), L"Form1");
    // The whole style is compared, so any additional bit fails. WS_VISIBLE is absent because the
    // window has not been shown yet.
    EXPECT_EQ(DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)),
        DWORD(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN
            | WS_CLIPSIBLINGS));
    // The system adds the raised edge to every framed window by itself.
    EXPECT_EQ(DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)) & ~DWORD(WS_EX_WINDOWEDGE), DWORD(WS_EX_CONTROLPARENT));
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), application_hwnd());

    RECT outer {};
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, -1447);
    EXPECT_EQ(outer.top, 192);
    RECT client {};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 248);
    EXPECT_EQ(client.bottom, 424);
    platform::Rect const rect = platform::client_rect(m_window);
    EXPECT_EQ(rect.width(), 248);
    EXPECT_EQ(rect.height(), 424);

    // The frame is the one the system computes for these styles.
    RECT expected { -1447, 192, -1447 + 248, 192 + 424 };
    // Grows the client rectangle by the frame; FALSE says there is no menu bar. Only the sizes are
    // compared below, because here the given position is that of the client area, while the window
    // was placed by its outer corner.
    AdjustWindowRectEx(&expected, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
        DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);
}

TEST_F(Win32Window, ApplicationWindowIsAnEmptyPopupWithoutMaximizeSizeOrMove)
{
    HWND const hwnd = application_hwnd();
    EXPECT_EQ(class_name(hwnd), L"Window");
    EXPECT_EQ(caption(hwnd), L"viewer");
    EXPECT_EQ(DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), DWORD(WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), 0u);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);
    // All four edges at zero: the window has neither width nor height, so even when it is shown
    // there is nothing of it to see.
    RECT outer {};
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 0);
    EXPECT_EQ(outer.bottom, 0);

    struct Entry {
        UINT command;
        bool in_application_menu;
    };
    Entry const entries[] = {
        { SC_MAXIMIZE, false },
        { SC_SIZE, false },
        { SC_MOVE, false },
        { SC_MINIMIZE, true },
        { SC_RESTORE, true },
        { SC_CLOSE, true },
    };
    // FALSE asks for the window's present menu. TRUE would reset it to the standard one and undo
    // the removals this test looks for.
    HMENU const application_menu = GetSystemMenu(hwnd, FALSE);
    HMENU const main_menu = GetSystemMenu(main_hwnd(), FALSE);
    ASSERT_NE(application_menu, nullptr);
    ASSERT_NE(main_menu, nullptr);
    for (auto const& entry : entries) {
        SCOPED_TRACE(entry.command);
        // GetMenuState answers UINT(-1) only for an entry that does not exist. A greyed entry has
        // a state and counts as present, so the three false entries must really be gone from the
        // menu.
        EXPECT_EQ(GetMenuState(application_menu, entry.command, MF_BYCOMMAND) != UINT(-1), entry.in_application_menu);
        // The main window keeps every standard entry.
        EXPECT_NE(GetMenuState(main_menu, entry.command, MF_BYCOMMAND), UINT(-1));
    }
}

TEST_F(Win32Window, ClassTakesDoubleClicksTheArrowAndTheProgramIconAndHasNoBackground)
{
    HWND const hwnd = main_hwnd();
    // Equality also rules out CS_HREDRAW and CS_VREDRAW, which would repaint the whole window on
    // each change of size.
    EXPECT_EQ(GetClassLongPtrW(hwnd, GCL_STYLE), ULONG_PTR(CS_DBLCLKS));
    // Without a class brush the system erases nothing before a paint, so the paint itself has to
    // cover the whole client area.
    EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), 0u);
    // Predefined cursors are shared: loading one again gives the same handle, so comparing handles
    // is enough. The icons below are compared in the same way.
    EXPECT_EQ(HCURSOR(GetClassLongPtrW(hwnd, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_ARROW));
    // The program's icon where the executable has one, else the system's.
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    HICON const expected = FindResourceW(instance, L"MAINICON", RT_GROUP_ICON) ? LoadIconW(instance, L"MAINICON")
                                                                                : LoadIconW(nullptr, IDI_APPLICATION);
    EXPECT_EQ(HICON(GetClassLongPtrW(hwnd, GCLP_HICON)), expected);
    // The application window has to answer with an icon of its own for both sizes, not merely
    // through its class.
    EXPECT_EQ(HICON(SendMessageW(application_hwnd(), WM_GETICON, ICON_BIG, 0)), expected);
    EXPECT_EQ(HICON(SendMessageW(application_hwnd(), WM_GETICON, ICON_SMALL, 0)), expected);
}

TEST_F(Win32Window, ApplicationWindowShowsAndHidesWithTheMainWindow)
{
    // Creating the windows shows neither of them. Only the main window is passed to show_window
    // and hide_window below, and the application window has to follow it.
    EXPECT_FALSE(IsWindowVisible(main_hwnd()));
    EXPECT_FALSE(IsWindowVisible(application_hwnd()));
    m_backend.show_window(m_window);
    EXPECT_TRUE(IsWindowVisible(main_hwnd()));
    EXPECT_TRUE(IsWindowVisible(application_hwnd()));
    EXPECT_FALSE(IsZoomed(main_hwnd()));
    m_backend.hide_window(m_window);
    EXPECT_FALSE(IsWindowVisible(main_hwnd()));
    EXPECT_FALSE(IsWindowVisible(application_hwnd()));
}

// A way of restoring the minimised application window, as the taskbar or
// another program would.
struct Restore {
    char const* name;
    // A plain function pointer, so the table's lambdas may capture nothing; the window comes as
    // the argument.
    void (*restore)(HWND application);
    // Called from another thread, so that it reaches the window as it would
    // from another program: through messages the event loop delivers.
    bool from_elsewhere;
};

// The first two run on the window's own thread, where the system calls the window procedure
// directly. The other two block their thread until the event loop here has handled the messages.
Restore const restores[] = {
    { "WindowMenuRestore", [](HWND hwnd) { SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0); }, false },
    { "ShowWindowRestore", [](HWND hwnd) { ShowWindow(hwnd, SW_RESTORE); }, false },
    { "ShowWindowRestoreFromElsewhere", [](HWND hwnd) { ShowWindow(hwnd, SW_RESTORE); }, true },
    { "OpenIconFromElsewhere", [](HWND hwnd) { OpenIcon(hwnd); }, true },
};

// GoogleTest finds this overload by the type's namespace and prints the name; otherwise it would
// print the structure's raw bytes.
void PrintTo(Restore const& restore, std::ostream* out)
{
    *out << restore.name;
}

class Restoring : public Win32Window, public ::testing::WithParamInterface<Restore> { };

// Minimises through the main window's own command, checks that the application window went to the
// taskbar in its place, restores in the way the parameter gives, and compares the main window's
// rectangle with the one taken at the start.
TEST_P(Restoring, MinimisingGoesToTheApplicationWindowAndRestoringComesBack)
{
    m_backend.show_window(m_window);
    RECT outer {};
    GetWindowRect(main_hwnd(), &outer);
    // Sent, not posted: the command has been handled when the call returns, so the checks can
    // follow without running the event loop.
    SendMessageW(main_hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsWindowVisible(main_hwnd()));
    // The main window is hidden, not minimised. Otherwise it would have an icon of its own beside
    // the application window's.
    EXPECT_FALSE(IsIconic(main_hwnd()));
    EXPECT_TRUE(IsIconic(application_hwnd()));
    // Where it stood before it went to the taskbar: the main window's place
    // and width, no height.
    WINDOWPLACEMENT placement {};
    // The system requires the structure's size to be set before the call.
    placement.length = sizeof placement;
    GetWindowPlacement(application_hwnd(), &placement);
    EXPECT_EQ(placement.rcNormalPosition.left, outer.left);
    EXPECT_EQ(placement.rcNormalPosition.top, outer.top);
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, outer.right - outer.left);
    // Equal top and bottom mean a height of zero.
    EXPECT_EQ(placement.rcNormalPosition.bottom, placement.rcNormalPosition.top);

    if (GetParam().from_elsewhere) {
        // Shared with the thread, because after a timeout the thread is detached and may write the
        // flag when this function has already returned. The function pointer and the window handle
        // are copied into the lambda for the same reason.
        auto const done = std::make_shared<std::atomic<bool>>(false);
        std::thread elsewhere([done, restore = GetParam().restore, hwnd = application_hwnd()] {
            restore(hwnd);
            *done = true;
        });
        // The event loop as the program runs it, until the call returns.
        for (int turns = 0; !*done && turns < 200; ++turns) {
            m_backend.process_messages();
            // The timeout is needed besides the messages: the thread may set the flag without any
            // message arriving to end the wait. 200 turns of at most 50 ms give up after about ten
            // seconds of waiting.
            m_backend.wait_message(50);
        }
        if (!*done) {
            // Joining would hang on the blocked call, and destroying a thread that is still
            // joinable ends the whole program. So it is let go before FAIL leaves the function.
            elsewhere.detach();
            FAIL() << "the restore never returned";
        }
        elsewhere.join();
        // Handles what the restore posted and did not wait for, before the windows are looked at.
        m_backend.process_messages();
    } else {
        GetParam().restore(application_hwnd());
    }
    EXPECT_FALSE(IsIconic(application_hwnd()));
    EXPECT_TRUE(IsWindowVisible(main_hwnd()));
    RECT back {};
    GetWindowRect(main_hwnd(), &back);
    EXPECT_EQ(back.left, outer.left);
    EXPECT_EQ(back.top, outer.top);
    EXPECT_EQ(back.right, outer.right);
    EXPECT_EQ(back.bottom, outer.bottom);
}

// The table's names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Win32Window, Restoring, ::testing::ValuesIn(restores),
    [](::testing::TestParamInfo<Restore> const& restore) { return std::string(restore.param.name); });

TEST_F(Win32Window, WaitingEndsWithAMessageOrAfterTheTimeout)
{
    // Creating the windows may leave messages in the queue; any of them would end the next wait
    // before its timeout.
    m_backend.process_messages();
    EXPECT_FALSE(m_backend.wait_message(20));
    // WM_NULL does nothing when it is handled, so it tests the wait alone.
    PostMessageW(main_hwnd(), WM_NULL, 0, 0);
    // The 5000 ms are only a limit: the message is already queued when the wait begins.
    EXPECT_TRUE(m_backend.wait_message(5000));
    // Still queued: the wait only looks.
    EXPECT_TRUE(m_backend.wait_message(0));
    m_backend.process_messages();
    EXPECT_FALSE(m_backend.wait_message(0));
}

TEST_F(Win32Window, CloseRequestsReachTheListenersAndDestroyNothing)
{
    PostMessageW(application_hwnd(), WM_CLOSE, 0, 0);
    PostMessageW(main_hwnd(), WM_CLOSE, 0, 0);
    m_backend.process_messages();
    EXPECT_EQ(m_application_listener.close_requests, 1);
    EXPECT_EQ(m_listener.close_requests, 1);
    // The system's default handling of WM_CLOSE destroys the window, so this holds only if the
    // request stops at the listener.
    EXPECT_TRUE(IsWindow(application_hwnd()));
    EXPECT_TRUE(IsWindow(main_hwnd()));
}

// A C++ exception must not unwind through the system's code between the dispatch and the window
// procedure. It has to be held back there and thrown from process_messages, where the caller can
// catch it.
TEST_F(Win32Window, AnErrorOfAWindowProcedureIsThrownAfterTheDispatch)
{
    m_listener.throw_on_close = true;
    // The failing window's message is posted first. In the other order both would be delivered
    // before the error, and nothing would show that delivery stops.
    PostMessageW(main_hwnd(), WM_CLOSE, 0, 0);
    PostMessageW(application_hwnd(), WM_CLOSE, 0, 0);
    EXPECT_THROW(m_backend.process_messages(), std::runtime_error);
    // Delivery stopped at the failing message; the next one is still queued.
    EXPECT_EQ(m_application_listener.close_requests, 0);
    // The listener would still throw, but its message has left the queue, so this call delivers
    // only the application window's request.
    m_backend.process_messages();
    EXPECT_EQ(m_application_listener.close_requests, 1);
}

// Draws two small bitmaps in a real paint and reads the back buffer pixel by pixel: at the drawn
// places, just beside them, and in opposite corners of the client area.
TEST_F(Win32Window, PaintingFillsCopiesAndBlendsClipped)
{
    std::uint32_t const face = platform::button_face_color();
    // The platform gives 0xRRGGBB while GetSysColor gives a COLORREF with red lowest, so the
    // expected value is put together byte by byte.
    EXPECT_EQ(face, std::uint32_t(GetRValue(GetSysColor(COLOR_BTNFACE))) << 16
            | std::uint32_t(GetGValue(GetSysColor(COLOR_BTNFACE))) << 8 | GetBValue(GetSysColor(COLOR_BTNFACE)));
    // Two pixels each: opaque red and blue, the alpha of the copied one
    // ignored; premultiplied half-transparent white and transparent.
    auto opaque = std::make_unique<std::uint32_t[]>(2);
    // An alpha of 0 here and 0x80 in the next pixel: if the copy took notice of alpha, red would
    // vanish and blue would come out mixed.
    opaque[0] = 0x00FF0000;
    opaque[1] = 0x800000FF;
    auto blended = std::make_unique<std::uint32_t[]>(2);
    // Premultiplied means the colour is already scaled by alpha: white, 0xFF, at alpha 0x80 is
    // stored as 0x80 in each channel.
    blended[0] = 0x80808080;
    blended[1] = 0x00000000;
    // The last argument chooses between copying the pixels and blending them by alpha. The pixel
    // array is moved in, so the test no longer owns it.
    platform::Bitmap* copied = m_backend.create_bitmap(2, 1, std::move(opaque), false);
    platform::Bitmap* blend = m_backend.create_bitmap(2, 1, std::move(blended), true);
    m_listener.paint = [&](platform::Canvas& canvas) {
        canvas.fill_rect(platform::client_rect(m_window), face);
        canvas.draw_bitmap(copied, 10, 10, { 0, 0, 248, 424 });
        canvas.draw_bitmap(blend, 10, 20, { 0, 0, 248, 424 });
        // Clipped to its first pixel.
        canvas.draw_bitmap(copied, 30, 10, { 30, 10, 31, 11 });
    };
    // A window wholly off the screen has nothing to paint.
    SetWindowPos(main_hwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_backend.show_window(m_window);
    // Sends WM_PAINT at once if an area is waiting to be painted, without leaving it to the queue.
    UpdateWindow(main_hwnd());
    m_backend.process_messages();
    // Stops here if no frame was made, because frame_pixel needs the back buffer.
    ASSERT_NE(platform::win32::native(m_window)->back_dc, nullptr);

    EXPECT_EQ(frame_pixel(m_window, 0, 0), face);
    // The last pixel inside a client area of 248 by 424, as the right and bottom edges are
    // exclusive.
    EXPECT_EQ(frame_pixel(m_window, 247, 423), face);
    EXPECT_EQ(frame_pixel(m_window, 10, 10), 0xFF0000u);
    EXPECT_EQ(frame_pixel(m_window, 11, 10), 0x0000FFu);
    EXPECT_EQ(frame_pixel(m_window, 12, 10), face);
    EXPECT_EQ(frame_pixel(m_window, 30, 10), 0xFF0000u);
    // The bitmap's blue second pixel would fall here; the clip ends before x = 31, so the
    // background stays.
    EXPECT_EQ(frame_pixel(m_window, 31, 10), face);
    // Source over: 0x80 + face * (255 - 0x80) / 255, to within rounding.
    std::uint32_t const mixed = frame_pixel(m_window, 10, 20);
    for (int shift : { 16, 8, 0 }) {
        int const background = int((face >> shift) & 0xFF);
        // With a background channel of 240, 240 * 127 / 255 is 119 in whole numbers, and 128 + 119
        // gives 247. The tolerance of 1 lets the drawing round where this division cuts off.
        int const expected = 0x80 + background * (255 - 0x80) / 255;
        EXPECT_NEAR(int((mixed >> shift) & 0xFF), expected, 1) << shift;
    }
    // A premultiplied pixel of all zeros adds nothing and leaves the background as it was.
    EXPECT_EQ(frame_pixel(m_window, 11, 20), face);

    m_backend.destroy_bitmap(copied);
    m_backend.destroy_bitmap(blend);
}

// The 32-bit image of an icon, 0xAARRGGBB top row first.
std::vector<std::uint32_t> icon_pixels(HICON icon, int& width, int& height)
{
    ICONINFO info {};
    // GetIconInfo makes new bitmaps for the caller, which are deleted below; the icon itself stays
    // with its window. On failure there is nothing to delete, and width and height keep their
    // values.
    if (!GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    // A negative height asks for the top row first; a positive one would give the rows from the
    // bottom up.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so the buffer is exactly width times height.
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    HDC const dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(height), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

TEST_F(Win32Window, IconsAreTheGivenImagesSmallFirst)
{
    // The blue channel, 0x99, is larger than the alpha, 0x80, which premultiplied pixels never
    // have. The comparison below so shows that the icon keeps plain, unscaled colours.
    platform::IconImage small { 16, 16, std::vector<std::uint32_t>(16 * 16, 0x80336699) };
    platform::IconImage big { 32, 32, std::vector<std::uint32_t>(32 * 32, 0xFF112233) };
    // One corner differs from the rest, so an image that came out upside down or mirrored would
    // not compare equal.
    small.argb[0] = 0x00000000;
    auto const images = std::make_shared<std::vector<platform::IconImage> const>(std::vector { small, big });
    m_backend.set_icon(m_window, images);
    // Kept until the start-up sends it.
    EXPECT_EQ(SendMessageW(main_hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    // Handing over the images and giving them to the window are separate steps, so each later
    // set_icon also needs this call before WM_GETICON shows a change.
    m_backend.send_icons();

    struct Case {
        WPARAM which;
        // A reference to the images above, which outlive the loop; nothing is copied.
        platform::IconImage const& image;
    };
    for (Case const& entry : { Case { ICON_SMALL, small }, Case { ICON_BIG, big } }) {
        SCOPED_TRACE(entry.which);
        auto const icon = reinterpret_cast<HICON>(SendMessageW(main_hwnd(), WM_GETICON, entry.which, 0));
        ASSERT_NE(icon, nullptr);
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> const pixels = icon_pixels(icon, width, height);
        EXPECT_EQ(width, entry.image.width);
        EXPECT_EQ(height, entry.image.height);
        EXPECT_EQ(pixels, entry.image.argb);
    }

    // Replaced, then removed: the window holds the new handles or none.
    m_backend.set_icon(m_window, std::make_shared<std::vector<platform::IconImage> const>(std::vector { small }));
    m_backend.send_icons();
    auto const small_icon = SendMessageW(main_hwnd(), WM_GETICON, ICON_SMALL, 0);
    // With a single image the same handle serves both sizes.
    EXPECT_EQ(SendMessageW(main_hwnd(), WM_GETICON, ICON_BIG, 0), small_icon);
    // An empty pointer, unlike a list of images, takes the icons away.
    m_backend.set_icon(m_window, {});
    m_backend.send_icons();
    EXPECT_EQ(SendMessageW(main_hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(main_hwnd(), WM_GETICON, ICON_BIG, 0), 0);
}

// A step that clicks the close box instead of pressing keys.
constexpr WPARAM s_close_box = 0xFFFF;

// A child window of a dialog.
struct Control {
    std::wstring class_name;
    int id { 0 };
    std::wstring text;
    DWORD style { 0 };
    // In screen coordinates, so that it can be compared with other controls and with the dialog's
    // client area.
    RECT rect {};
};

BOOL CALLBACK add_control(HWND hwnd, LPARAM controls)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    Control control { class_name(hwnd), GetDlgCtrlID(hwnd), text, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), {} };
    GetWindowRect(hwnd, &control.rect);
    // Everything is copied while the dialog is open, since its windows are gone by the time the
    // test looks at the list.
    reinterpret_cast<std::vector<Control>*>(controls)->push_back(control);
    return TRUE;
}

// Plays the user on the report: each timer tick sends the next key to the
// control that has the focus, and notes whether our windows took input.
struct DialogScript {
    // One inner list is played at each tick. None may be empty, because play_step reads its first
    // and last key.
    std::vector<std::vector<WPARAM>> steps;  // keys pressed together
    // Equals the number of steps once all have been played; a dialog that closes early leaves it
    // smaller.
    std::size_t next { 0 };
    // Whether the owner and the application window took no input at every
    // step.
    bool owner_disabled { true };
    // Starts true and is cleared for good by a single step that finds the window enabled.
    bool application_disabled { true };
    // Still open a second after the last step: ended by the script, so that a
    // key that does nothing fails the test instead of hanging it.
    int idle_ticks { 0 };
    bool timed_out { false };
    HWND main { nullptr };
    HWND application { nullptr };
    std::wstring title;
    // The dialog's controls as the first step found them.
    std::vector<Control> controls;
    // The id of the control with the focus at each step.
    std::vector<int> focus_ids;
    // The dialog's client area on the screen, as the first step found it.
    RECT client {};
};

// A timer procedure has no argument for the caller's data, so it reaches the script here. It is
// set before the timer starts and cleared after the timer is stopped, and only one report can be
// played at a time.
DialogScript* s_script = nullptr;

// Runs while the call that shows the report is still blocked: the dialog's own message loop
// delivers the timer. Each tick plays at most one step, so the dialog handles the posted keys
// before the next step reads the focus.
void CALLBACK play_step(HWND, UINT, UINT_PTR, DWORD)
{
    DialogScript& script = *s_script;
    // #32770 is the system's window class for dialogs. Until the dialog exists a tick returns
    // without using up a step.
    HWND const dialog = FindWindowW(L"#32770", script.title.c_str());
    if (!dialog)
        return;
    if (script.next >= script.steps.size()) {
        // Comparing for equality ends the dialog once, even if further ticks arrive. At 50 ms a
        // tick, 20 ticks make the second.
        if (++script.idle_ticks == 20) {
            script.timed_out = true;
            EndDialog(dialog, IDOK);
        }
        return;
    }
    // Has to be read while the dialog is open, since the windows take input again by the time the
    // call returns.
    script.owner_disabled = script.owner_disabled && !IsWindowEnabled(script.main);
    script.application_disabled = script.application_disabled && !IsWindowEnabled(script.application);
    // Read before any key is posted, because the first step may already close the dialog.
    if (script.next == 0) {
        EnumChildWindows(dialog, add_control, reinterpret_cast<LPARAM>(&script.controls));
        GetClientRect(dialog, &script.client);
        // Moves the rectangle to screen coordinates, treating its two corners as two points; the
        // null window stands for the screen.
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&script.client), 2);
    }
    std::vector<WPARAM> const& keys = script.steps[script.next++];
    // GetFocus sees only windows of the calling thread, which is enough because the dialog runs on
    // it. Without a focused control the keys go to the dialog itself.
    HWND const focus = GetFocus() ? GetFocus() : dialog;
    // Noted before this step's keys take effect, so each entry shows where the previous step left
    // the focus.
    script.focus_ids.push_back(GetDlgCtrlID(focus));
    if (keys.front() == s_close_box) {
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // A step that begins with VK_MENU is a combination with Alt. The system sends those as WM_SYS
    // messages with bit 29 of the second parameter set, so the posted ones do the same.
    bool const alt = keys.front() == VK_MENU;
    for (WPARAM key : keys)
        PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, alt ? 1 << 29 : 0);
    // The character that the system makes of a letter key.
    if (alt)
        PostMessageW(focus, WM_SYSCHAR, keys.back() | 0x20, 1 << 29);
    else if (keys.back() >= 'A' && keys.back() <= 'Z')
        PostMessageW(focus, WM_CHAR, keys.back() | 0x20, 0);
    // Released in the reverse order of pressing. The two top bits say that the key was down and is
    // now going up. The releases matter: a button pressed with Space acts only when the key comes
    // up.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, *key, (alt ? 1 << 29 : 0) | 0xC0000000);
}

TEST_F(Win32Window, OwnReportAnswersByItsKeysWithItsOwnerDisabled)
{
    // Each case opens the report anew, plays its steps and names the button expected as the
    // answer. An empty focus_ids means that the focus is not checked.
    struct Case {
        char const* name;
        std::vector<std::vector<WPARAM>> steps;
        int answer;
        // The button that closing answers.
        int cancel { s_ok };
        // Where the focus is at each step, where the case says.
        std::vector<int> focus_ids {};
    };
    // There are two buttons and the focus starts on OK, so Tab twice gives IDOK, IDABORT, IDOK,
    // and Left from OK arrives at Abort. The cases with O first move to Abort: the letter must
    // find OK by its caption, not by the focus.
    Case const cases[] = {
        { "Return presses the default OK", { { VK_RETURN } }, s_ok },
        { "Escape answers the cancel button", { { VK_ESCAPE } }, s_ok },
        { "Escape answers the cancel button, Abort here", { { VK_ESCAPE } }, s_abort, s_abort },
        { "the close box answers the cancel button", { { s_close_box } }, s_ok },
        { "the close box answers the cancel button, Abort here", { { s_close_box } }, s_abort, s_abort },
        { "Alt+F4 answers the cancel button, Abort here", { { VK_MENU, VK_F4 } }, s_abort, s_abort },
        { "Tab then Space presses Abort", { { VK_TAB }, { VK_SPACE } }, s_abort, s_ok, { IDOK, IDABORT } },
        { "Tab, Tab, Return: OK again", { { VK_TAB }, { VK_TAB }, { VK_RETURN } }, s_ok, s_ok, { IDOK, IDABORT, IDOK } },
        { "Right then Return presses Abort", { { VK_RIGHT }, { VK_RETURN } }, s_abort, s_ok, { IDOK, IDABORT } },
        { "Left goes round to Abort", { { VK_LEFT }, { VK_RETURN } }, s_abort, s_ok, { IDOK, IDABORT } },
        { "Alt+O presses OK from Abort", { { VK_TAB }, { VK_MENU, 'O' } }, s_ok },
        { "O presses OK from Abort, without Alt", { { VK_TAB }, { 'O' } }, s_ok },
    };
    m_backend.show_window(m_window);
    for (Case const& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A copy for each case, so that the cancel button set for one does not carry over to the
        // next.
        platform::Report report = s_report;
        report.cancel_button = entry.cancel;
        DialogScript script;
        script.steps = entry.steps;
        script.main = main_hwnd();
        script.application = application_hwnd();
        script.title = L"viewer";
        s_script = &script;
        // With no window given, the system chooses the timer's id; KillTimer needs the returned
        // one.
        UINT_PTR const timer = SetTimer(nullptr, 0, 50, play_step);
        int const answer = platform::win32::show_own_report(main_hwnd(), report);
        KillTimer(nullptr, timer);
        s_script = nullptr;
        EXPECT_EQ(answer, entry.answer);
        // The answer alone would not show that the dialog closed a step too soon.
        EXPECT_EQ(script.next, entry.steps.size());
        if (!entry.focus_ids.empty())
            EXPECT_EQ(script.focus_ids, entry.focus_ids);
        EXPECT_FALSE(script.timed_out);
        EXPECT_TRUE(script.owner_disabled);
        EXPECT_TRUE(IsWindowEnabled(main_hwnd()));
    }
}

TEST_F(Win32Window, OwnReportPlacesItsButtonsByTheReportsMetrics)
{
    using M = platform::ReportMetrics;
    platform::Report report = s_report;
    // Too long for the standard button width and not one of the captions with a system id, so the
    // button is found below by its class instead of by IDABORT.
    report.buttons[1] = "A much longer caption than the others";
    DialogScript script;
    // Return only closes the dialog: the positions are taken at this first step, before the key is
    // posted.
    script.steps = { { VK_RETURN } };
    script.main = main_hwnd();
    script.application = application_hwnd();
    script.title = L"viewer";
    s_script = &script;
    UINT_PTR const timer = SetTimer(nullptr, 0, 50, play_step);
    platform::win32::show_own_report(main_hwnd(), report);
    KillTimer(nullptr, timer);
    s_script = nullptr;

    Control const* ok = nullptr;
    Control const* other = nullptr;
    for (Control const& control : script.controls) {
        if (control.id == IDOK)
            ok = &control;
        else if (control.class_name == L"Button")
            other = &control;
    }
    // Both point into the script's list, which no longer changes once the timer has been stopped.
    ASSERT_TRUE(ok && other);
    EXPECT_EQ(ok->rect.right - ok->rect.left, M::button_width);
    EXPECT_GT(other->rect.right - other->rect.left, M::button_width) << "a long caption widens its button";
    for (Control const* button : { ok, other })
        EXPECT_EQ(button->rect.bottom - button->rect.top, M::button_height);
    // From the right edge of OK to the left edge of the other, so this also fixes their order; the
    // next two checks anchor the pair to the bottom right corner.
    EXPECT_EQ(other->rect.left - ok->rect.right, M::button_gap);
    EXPECT_EQ(script.client.right - other->rect.right, M::strip_padding);
    EXPECT_EQ(script.client.bottom - other->rect.bottom, M::strip_padding);
}

TEST(Win32Report, ButtonsHaveTheSystemsIdsForTheCaptionsItHasAndOursElse)
{
    platform::Report const report { "viewer", "Text.", { "&OK", "Abort", "&Retry", "Cancel", "&Yes", "yes" }, 0, 3 };
    // A caption without a system id gets 1000 plus its index: "Cancel" at 3 gives 1003, and "yes"
    // at 5 gives 1005 although "&Yes" has IDYES.
    int const expected[] = { IDOK, IDABORT, IDRETRY, 1003, IDYES, 1005 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(platform::win32::report_command_id(report, i), expected[i]) << report.buttons[std::size_t(i)];
}

// The result points into the given list and is valid only as long as that list is unchanged; null
// means that no control matched.
Control const* find_control(std::vector<Control> const& controls, std::function<bool(Control const&)> const& match)
{
    for (Control const& control : controls) {
        if (match(control))
            return &control;
    }
    return nullptr;
}

TEST_F(Win32Window, ReportShowsItsContentDisablesOurWindowsAndGivesTheFocusBack)
{
    m_backend.show_window(m_window);
    // Puts the focus in a known place, so the active window saved next can be compared after the
    // report has closed.
    SetFocus(main_hwnd());
    HWND const active = GetActiveWindow();
    // Return answers the task dialog and ours alike.
    DialogScript script;
    script.steps = { { VK_RETURN } };
    script.main = main_hwnd();
    script.application = application_hwnd();
    script.title = L"viewer";
    s_script = &script;
    UINT_PTR const timer = SetTimer(nullptr, 0, 50, play_step);
    // The task dialog comes with the manifest's common controls alone.
    bool const manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST) != nullptr;
    // Which dialog appears depends on this program's manifest, so the checks that follow hold for
    // either kind.
    EXPECT_EQ(platform::win32::task_dialog_available(), manifest);
    // Goes through the backend, which has to disable the application window as well as the owner
    // it is given.
    int const answer = m_backend.show_report(m_window, s_report);
    KillTimer(nullptr, timer);
    s_script = nullptr;
    EXPECT_EQ(answer, s_ok);
    EXPECT_FALSE(script.timed_out);
    EXPECT_TRUE(script.owner_disabled);
    EXPECT_TRUE(script.application_disabled);
    EXPECT_TRUE(IsWindowEnabled(main_hwnd()));
    EXPECT_TRUE(IsWindowEnabled(application_hwnd()));
    EXPECT_EQ(GetActiveWindow(), active);

    // Task dialog or ours: the error icon, the text alone, "&OK" (the
    // default) left of "Abort".
    auto const& controls = script.controls;
    EXPECT_TRUE(find_control(controls, [](Control const& c) { return (c.style & SS_TYPEMASK) == SS_ICON; }));
    EXPECT_TRUE(find_control(controls, [](Control const& c) { return c.text == L"Text."; }));
    Control const* ok = find_control(controls, [](Control const& c) { return c.id == IDOK; });
    Control const* abort = find_control(controls, [](Control const& c) { return c.id == IDABORT; });
    ASSERT_TRUE(ok && abort);
    EXPECT_EQ(ok->text, L"&OK");
    // The kind of button is a number in the low bits of the style, so the other bits are masked
    // off before comparing.
    EXPECT_EQ(ok->style & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
    EXPECT_EQ(abort->text, L"Abort");
    EXPECT_LT(ok->rect.left, abort->rect.left);
    // Exactly the report's two buttons; a close or help button added by the dialog would fail
    // here.
    EXPECT_EQ(std::count_if(controls.begin(), controls.end(), [](Control const& c) { return c.class_name == L"Button"; }), 2);
}

} // namespace
