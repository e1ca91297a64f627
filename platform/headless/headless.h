// What tests see of the headless back end: the windows kept in memory, the
// pixels of their last paint, and ways to post what a user would do.
#pragma once

#include "platform/platform.h"
#include "platform/report/report_model.h"

#include <functional>
#include <memory>
#include <string_view>

namespace platform::headless {

// The back end; tests hand it to platform::use_backend. Its windows and
// reports are what the functions below see.
std::unique_ptr<Backend> make_backend();

struct WindowInfo {
    std::string caption;
    std::string app_title;
    bool application_window { false };
    Window* owner { nullptr };
    int left { 0 };  // outer top-left corner; the headless frame has no border
    int top { 0 };
    int client_width { 0 };
    int client_height { 0 };
    bool visible { false };  // mapped, as the back end recorded it
    bool focused { false };
    int paint_count { 0 };  // paints delivered so far
    std::vector<IconImage> icon;  // the images given by the last set_icon
};

// Every live window, in the order of creation.
std::vector<Window*> windows();
WindowInfo info(Window* window);
// The first live window with this caption, or null.
Window* find_window(std::string_view caption);

// Queues a close request, as the close box or the window menu would.
void post_close_request(Window* window);
// Queues a repaint of the whole client area.
void post_paint(Window* window);
// Resizes the client area as a user dragging the frame would; the back end
// queues a repaint.
void resize(Window* window, int client_width, int client_height);

// While set, create_bitmap fails for pictures to blend with this message, as
// on a screen that cannot blend; empty: bitmaps are made again.
void fail_blended_bitmaps(std::string message);

// 0xRRGGBB at client (x, y) as the last paint left it.
std::uint32_t pixel(Window* window, int x, int y);

// Called by wait_message when nothing is queued, so a test can play the user
// at the point where a real program would block. Without a handler, or when it
// queues nothing, a wait without a time limit aborts the process instead of
// hanging; a wait with one times out.
void set_idle_handler(std::function<void()> handler);

// The error report. Each report shown takes the next step queued here and
// answers the button it returns; a step may also act as the user or the
// program would while the report is open. With no step queued, the report's
// model takes the input posted below, typed ahead as a user would, until it
// answers; when none is left it answers its cancel button, as closing it
// would.
void script_dialog(std::function<int()> step);
void queue_dialog_answer(int button);
// A key pressed on the next report, and its close box clicked.
void post_report_key(ReportKey key);
void post_report_close();
struct DialogRecord {
    Window* owner { nullptr };
    Report report;
};
// Every report shown since the last reset, oldest first.
std::vector<DialogRecord> const& shown_dialogs();
// Drops the script, the posted input and the records.
void reset_dialogs();

} // namespace platform::headless
