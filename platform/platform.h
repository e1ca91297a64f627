// The one interface between the program and the system it runs on.
//
// The window back ends (x11/ and wayland/ on Linux, win32/ on Windows, and
// headless/ for the tests) implement one interface, Backend, chosen at run
// time: on Linux Wayland when a compositor answers, else X11. What every back
// end keeps of a window (its list, whether it is shown, its first frame and
// repaints, where close requests go) is the core's (window_core.h); a back
// end does the native work and reports native events. The error report is
// one component (report/) that the Linux back ends only show and feed. The
// system services (files, process, resources, stack) are one set per
// operating system, chosen when building. Nothing outside platform/ includes
// a native header, and nothing here names a native idea (atoms, visuals,
// surfaces, HWNDs, messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Rect {
    int left { 0 };
    int top { 0 };
    int right { 0 };
    int bottom { 0 };
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The common part of two rectangles; empty (zero width or height) when they
// do not meet.
inline Rect intersect(Rect a, Rect b)
{
    Rect r { a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
        a.bottom < b.bottom ? a.bottom : b.bottom };
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// A failure of the window system, prefixed with the back end's name and with
// the native detail appended ("X11: cannot open display :5").
struct Error {
    std::string message;
};

// The window core and the pictures of a back end (platform/window_core.h).
class Window;
class Bitmap;
class Canvas;

// How a back end reaches the core: every native close request and repaint of a
// window funnels into one of these calls.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // Paint the whole client area; the canvas is a back buffer that the back
    // end shows once this returns.
    virtual void on_paint(Canvas& canvas) = 0;
    // The user asked to close the window (close box, Alt+F4, window menu, or
    // a close request to the application window forwarded to it).
    virtual void on_close_request() = 0;
    // What assistive technology reads of the window: its name (the
    // caption; the application title for the application window) and the
    // areas of its pictures in client coordinates.
    virtual std::string accessible_name() const { return {}; }
    virtual std::vector<Rect> picture_areas() const { return {}; }
};

struct WindowParams {
    std::string caption;
    int left { 0 };          // outer top-left corner, screen pixels
    int top { 0 };
    int client_width { 0 };
    int client_height { 0 };
    std::string app_title;   // label of the taskbar entry (the application title)
    Window* owner { nullptr };  // the application window
    WindowListener* listener { nullptr };
};

// Icon images in the order of preference chosen by the core (small first);
// none (or no list) removes the window's icon. The list is shared: a back end
// may read it after set_icon returns.
struct IconImage {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> argb;  // non-premultiplied 0xAARRGGBB, top row first
    bool operator==(IconImage const&) const = default;
};
using IconImages = std::shared_ptr<std::vector<IconImage> const>;

// Where a paint draws: the back buffer of one window. Everything is clipped to
// the buffer here, once; a back end only fills and copies inside it.
class Canvas {
public:
    explicit Canvas(Rect bounds)
        : m_bounds(bounds)
    {
    }
    virtual ~Canvas() = default;

    void fill_rect(Rect rect, std::uint32_t rgb);
    // Draws the bitmap with its top-left corner at (x, y), clipped to clip.
    void draw_bitmap(Bitmap const* bitmap, int x, int y, Rect clip);

protected:
    // area is not empty and lies inside the buffer.
    virtual void fill(Rect area, std::uint32_t rgb) = 0;
    // Copies (or blends, for a premultiplied bitmap) the bitmap's pixels from
    // (source_x, source_y) on to area, which is not empty and lies inside
    // both the buffer and the bitmap.
    virtual void copy(Bitmap const& bitmap, int source_x, int source_y, Rect area) = 0;

private:
    Rect m_bounds;
};

// The modal error report as the application shell words it: the back end
// draws it and says which button answered.
struct Report {
    std::string title;
    std::string text;
    // Captions in order, with "&" before the access key ("&OK").
    std::vector<std::string> buttons;
    // The button that has the focus first, and so the one Enter presses.
    int default_button { 0 };
    // What Escape, Alt+F4 and closing the report answer.
    int cancel_button { 0 };
};

// One window system: its windows, painting, event loop and report. The
// program picks one at start (choose_backend); tests pick one themselves.
//
// The core keeps what every window system shares: the list of windows,
// whether each is shown, whether its first frame or a repaint is due, and
// where close requests go (nowhere while a report is open). A back end does
// the native work through the protected calls and reports native events
// through the input_ calls; it never sets that state itself.
class Backend {
public:
    virtual ~Backend();

    // "X11", "Win32", "headless": the prefix of its errors.
    virtual char const* name() const = 0;

    // Connects to the window system and reads the screen. Throws Error.
    virtual void initialize() = 0;
    // Destroys the windows left, then releases everything initialize()
    // made. Safe to call when not initialised.
    void finalize();
    // Bits per pixel of the screen's colour (24 on a usual X server).
    virtual int screen_depth() = 0;

    // The hidden application window: group leader and taskbar entry,
    // captioned with the application title. Close requests that reach it go
    // to listener, which sends them on to the main window; it is never
    // painted.
    Window* create_application_window(std::string const& title, WindowListener* listener);
    // Creates a top-level window, hidden.
    Window* create_window(WindowParams const& params);
    // Makes a window visible (normal state) and brings it to the front; a
    // window that was hidden has its first frame due.
    void show_window(Window* window);
    void hide_window(Window* window);
    // Schedules a repaint of the whole client area.
    void invalidate(Window* window);
    void destroy_window(Window* window);
    // The window that has the keyboard focus among ours, or none.
    virtual Window* active_window() = 0;
    // Every live window, in the order of creation.
    std::vector<Window*> const& windows() const { return m_windows; }
    // Whether the window system takes icons from the program at all; where
    // it does not, there is nothing to make them for.
    virtual bool takes_icons() const { return true; }
    // Keeps the icon until send_icons.
    void set_icon(Window* window, IconImages images);
    // Gives the window system every icon kept since the last call. An icon is
    // no part of a first frame: the start-up sends them once that is out.
    void send_icons();

    // A picture uploaded to the window system once and drawn at every paint.
    // Its width x height pixels are 0xAARRGGBB, top row first, and the bitmap
    // takes them over (a back end that draws in memory keeps them as they
    // are). With premultiplied set, the colour channels are already
    // multiplied by alpha and the bitmap is blended source-over when drawn;
    // otherwise it is copied opaquely and alpha ignored. Throws Error when
    // the window system cannot take or blend it.
    virtual Bitmap* create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied) = 0;
    // The same from the rows of a picture as it was decoded: bytes red,
    // green, blue, alpha, not premultiplied, stride bytes apart. With blended
    // set it is drawn source-over, otherwise copied opaquely and alpha
    // ignored. The caller keeps the rows unchanged until the bitmap is
    // destroyed: a back end that draws in memory reads them where they are,
    // so that no copy of the picture is written before the first frame.
    virtual Bitmap* create_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended);
    void destroy_bitmap(Bitmap* bitmap);

    // Dispatches every event already queued and paints the windows whose
    // repaint is due; returns when the queue is empty.
    virtual void process_messages() = 0;
    // Blocks until at least one event is queued, or a window's repaint is
    // due and may be painted, or until timeout_ms have passed (never, when
    // negative). Returns whether something came.
    bool wait_message(int timeout_ms = -1);

    // Shows the report and runs a nested loop until it is answered; gives the
    // index of the button. Other windows keep repainting but take no input.
    // owner may be null.
    int show_report(Window* owner, Report const& report);
    bool report_open() const { return m_reports_open > 0; }

    // ---- Native events, as every back end reports them.
    // The user asked to close the window; dropped while a report is open,
    // as the windows under it take no input.
    void input_close_request(Window& window);
    // Part of the window's content was lost, or its size changed: a repaint
    // is due.
    void input_damage(Window& window);
    // Paints the window now if a repaint is due and the window system takes
    // a frame for it; whether it did.
    bool paint_if_due(Window& window);
    // paint_if_due for every window; whether any painted.
    bool paint_due_windows();

    // Looks whether assistive technology is on and, if so, shows it the
    // windows (Linux only; elsewhere the system reads them already). No part
    // of a first frame: the start-up calls it once that is out.
    virtual void start_accessibility() { }

protected:
    virtual std::unique_ptr<Window> make_application_window(std::string const& title, WindowListener* listener) = 0;
    virtual std::unique_ptr<Window> make_window(WindowParams const& params) = 0;
    virtual void native_show(Window& window) = 0;
    virtual void native_hide(Window& window) = 0;
    // The window leaves the list and is destroyed after this.
    virtual void native_destroy(Window&) { }
    // A repaint is due: a window system that sends its own paint events
    // (Win32) is told here.
    virtual void native_invalidate(Window&) { }
    // Whether the window takes a frame from the core now (shown, and the
    // window system ready for it). A window system that sends its own
    // paint events says no: it paints when they come.
    virtual bool takes_frame(Window const& window) const = 0;
    // Blocks as wait_message does, for native events alone.
    virtual bool native_wait(int timeout_ms) = 0;
    virtual int native_show_report(Window* owner, Report const& report) = 0;
    // Releases what initialize() made, once every window is gone.
    virtual void native_finalize() = 0;
    // Gives the window system the window's icon (none: removes it).
    virtual void apply_icon(Window& window, IconImages const& images) = 0;

private:
    Window* add(std::unique_ptr<Window> window);
    // A repaint is due and the window system takes a frame for it.
    bool paint_due(Window const& window) const;

    std::vector<Window*> m_windows;
    int m_reports_open { 0 };
};

// The back end in use, set once at start before anything of the window
// system is called.
Backend& backend();
void use_backend(std::unique_ptr<Backend> backend);
// The back end of the desktop the program runs in (see backend_choice.cpp).
std::unique_ptr<Backend> choose_backend();
// Initializes the back end in use. Where it cannot start although its window
// system answered (a compositor without a protocol we need), takes the one
// the fallback gives, and says so in the diagnostic log; without one, throws
// the back end's Error.
void start_backend();
// What start_backend takes where failed could not start (null for nothing);
// choose_backend sets it.
void set_fallback_backend(std::unique_ptr<Backend> (*fallback)(Backend const& failed));

// Lines of the platform layer for the diagnostic log (a back end given up, a
// protocol error that ends the program). They wait until the application
// names where they go.
void set_diagnostic_sink(void (*sink)(std::string_view line));
void write_diagnostic(std::string_view line);

// Client area of a window as it is now.
Rect client_rect(Window const* window);
// Shown, and not painted since: its first frame is still to come.
bool first_frame_due(Window const* window);

// 0xRRGGBB of the system's button-face colour.
std::uint32_t button_face_color();

// ---------------------------------------------------------------------------
// Files.

// A file opened read-only with writers denied. Closed when destroyed.
class File {
public:
    File() = default;
    explicit File(std::intptr_t handle)
        : m_handle(handle)
    {
    }
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    ~File();

    bool is_open() const { return m_handle != -1; }
    std::intptr_t handle() const { return m_handle; }

private:
    std::intptr_t m_handle { -1 };
};

// Opens path (UTF-8, relative to the working directory) read-only, allowing
// other readers but no writers. Returns a closed File when it cannot.
File open_file_shared_read(std::string const& path);
// The content of a file, read whole. Where the system can, the file is
// mapped rather than copied: its pages come from the system's file cache,
// and released pages come back from there when read again.
class FileContent {
public:
    FileContent() = default;
    FileContent(std::uint8_t* data, std::size_t size, bool mapped)
        : m_data(data)
        , m_size(size)
        , m_mapped(mapped)
    {
    }
    FileContent(FileContent&& other) noexcept;
    FileContent& operator=(FileContent&& other) noexcept;
    FileContent(FileContent const&) = delete;
    FileContent& operator=(FileContent const&) = delete;
    ~FileContent();

    std::span<std::uint8_t const> bytes() const { return { m_data, m_size }; }
    // Lets the memory of the whole pages within range (part of bytes()) go
    // where it comes back unchanged when read again; keeps it otherwise.
    void release(std::span<std::uint8_t const> range) const;
    // The file was cut short by someone else while it was being read: the
    // bytes past its new end read as zeros and are not the file's.
    bool lost() const;

private:
    std::uint8_t* m_data { nullptr };
    std::size_t m_size { 0 };
    bool m_mapped { false };
};

// Reads the whole file from its start. Returns nothing when it cannot be read
// to its end.
std::optional<FileContent> read_whole_file(File const& file);

// Prepares memory not yet written for being written whole: huge pages behind
// large memory, smaller memory mapped in one go, where the system can. Fewer
// page faults; changes nothing else, and nothing where the system refuses.
void prepare_large_memory(std::span<std::uint8_t> memory);

// ---------------------------------------------------------------------------
// Executable resources, found by type and case-insensitive name (or number).

enum class ResourceType {
    RCData,
    Icon,
    GroupIcon,
    Manifest,
};
std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, std::string_view name);
std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, int id);

// ---------------------------------------------------------------------------
// The process.

// Full path of the running executable (UTF-8).
std::string module_path();
// The command line, program name first (UTF-8).
std::vector<std::string> command_line();
std::optional<std::string> environment_variable(std::string const& name);
// Ends the process at once with the exit code; no destructors run.
[[noreturn]] void exit_process(int code);

// Return addresses of the calling thread's stack, innermost first, skipping
// the given number of frames besides this function itself.
std::vector<void*> capture_stack(int skip);

} // namespace platform
