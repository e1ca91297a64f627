// The headless back end: windows kept in memory, an event queue that tests
// fill, and the same listener calls as a real window system makes.
#include "headless_internal.h"

#include "platform/memory_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace platform::headless {

// Declared ahead of the class so that native_show_report can call it by its qualified name; inside
// the class, plain show_report finds the member of Backend instead.
int show_report(Window* owner, Report const& report);

namespace {

enum class EventKind {
    Paint,
    Close,
};

// The window is not owned. native_destroy removes a window's events, so a queued pointer does not
// outlive its window.
struct Event {
    EventKind kind;
    Window* window;
};

// Replaced as a whole at start and finish. A null core means that no back end is initialised; core
// and focused are borrowed pointers.
struct State {
    Backend* core { nullptr };
    std::deque<Event> queue;
    Window* focused { nullptr };
};

State s_state;
// Outlives initialize() and finalize(): a test installs it before start-up.
std::function<void()> s_idle_handler;

// The cast is unchecked: it holds because make() creates every window of this back end as a
// HeadlessWindow.
HeadlessWindow& headless(Window* window)
{
    return static_cast<HeadlessWindow&>(*window);
}

Backend& core()
{
    if (!s_state.core)
        throw Error { "headless: the back end is not initialised" };
    return *s_state.core;
}

// Repaints of one window merge, as exposures do on a real screen.
void post(EventKind kind, Window* window)
{
    // Only paints merge, wherever the earlier one stands: Paint, Close, Paint for one window
    // leaves Paint, Close, while two close requests stay two events.
    for (auto const& event : s_state.queue) {
        if (kind == EventKind::Paint && event.kind == kind && event.window == window)
            return;
    }
    s_state.queue.push_back({ kind, window });
}

void dispatch(Event const& event)
{
    switch (event.kind) {
    case EventKind::Paint:
        // The core decides again here, so a queued paint whose window is no longer due draws
        // nothing.
        core().paint_if_due(*event.window);
        break;
    case EventKind::Close:
        core().input_close_request(*event.window);
        break;
    }
}

class HeadlessBackend final : public Backend {
public:
    char const* name() const override { return "headless"; }

    void initialize() override
    {
        s_state = {};
        s_state.core = this;
    }

    // The headless screen has the colour depth of a usual X server's.
    int screen_depth() override { return 24; }

    Window* active_window() override { return s_state.focused; }

    Bitmap* create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied) override
    {
        // Only pictures to blend fail; opaque ones are still made while a failure message is set.
        if (premultiplied && !blending_failure().empty())
            throw Error { blending_failure() };
        return new MemoryBitmap(width, height, premultiplied, std::move(pixels));
    }

    Bitmap* create_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended) override
    {
        if (blended && !blending_failure().empty())
            throw Error { blending_failure() };
        return new MemoryBitmap(width, height, blended, rgba, stride);
    }

    void process_messages() override
    {
        while (!s_state.queue.empty()) {
            // Copied and removed before dispatch, because a listener may post events or destroy
            // the window, which changes the queue. Events posted meanwhile are handled by this
            // same loop.
            Event event = s_state.queue.front();
            s_state.queue.pop_front();
            dispatch(event);
        }
    }

private:
    void native_finalize() override
    {
        // A back end that is not the current one leaves the state of its successor alone.
        if (s_state.core == this)
            s_state = {};
    }

    std::unique_ptr<Window> make_application_window(std::string const& title, WindowListener* listener) override
    {
        WindowParams params;
        params.caption = title;
        params.app_title = title;
        params.listener = listener;
        // The size stays 0 x 0, and the flag keeps this window out of takes_frame and find_window.
        return make(params, true);
    }

    std::unique_ptr<Window> make_window(WindowParams const& params) override { return make(params, false); }

    void native_show(Window& window) override
    {
        // Exposed at once, as a real screen does once the window maps.
        headless(&window).mapped = true;
        s_state.focused = &window;
        input_damage(window);
    }

    void native_hide(Window& window) override
    {
        headless(&window).mapped = false;
        if (s_state.focused == &window)
            s_state.focused = nullptr;
    }

    void native_invalidate(Window& window) override { post(EventKind::Paint, &window); }

    void native_destroy(Window& window) override
    {
        // Without this, process_messages would dispatch to a destroyed window.
        std::erase_if(s_state.queue, [&window](Event const& event) { return event.window == &window; });
        if (s_state.focused == &window)
            s_state.focused = nullptr;
    }

    bool takes_frame(Window const& window) const override
    {
        return window.visible() && !window.application_window;
    }

    // Never sleeps: the timeout only decides what an empty queue means. The idle handler runs
    // once, only when nothing is queued, and the queue is looked at again because the handler may
    // have posted. If it is still empty, a timeout of 0 or 50 returns false at once, and -1
    // aborts.
    bool native_wait(int timeout_ms) override
    {
        if (!s_state.queue.empty())
            return true;
        if (s_idle_handler)
            s_idle_handler();
        if (!s_state.queue.empty())
            return true;
        if (timeout_ms >= 0)
            return false;
        // A thrown error would go to the report and the loop would wait again,
        // for ever; a test that forgot to play the user fails loudly instead.
        std::fprintf(stderr, "headless: waiting for an event that nothing will post\n");
        std::abort();
    }

    int native_show_report(Window* owner, Report const& report) override { return headless::show_report(owner, report); }

    void apply_icon(Window& window, IconImages const& images) override
    {
        headless(&window).shown_icon = images ? *images : std::vector<IconImage> {};
    }

    std::unique_ptr<Window> make(WindowParams const& params, bool application_window)
    {
        // Called only for its throw, so that no window is made before initialize().
        core();
        return std::make_unique<HeadlessWindow>(params, application_window);
    }
};

} // namespace

std::unique_ptr<Backend> make_backend()
{
    return std::make_unique<HeadlessBackend>();
}

std::vector<Window*> windows()
{
    // Returns a copy, so a caller may destroy windows while going through it; empty, not an error,
    // before start-up.
    return s_state.core ? s_state.core->windows() : std::vector<Window*> {};
}

// A snapshot. Position and captions are those given at creation, but the client size is the
// current one, which resize() changes.
WindowInfo info(Window* window)
{
    HeadlessWindow const& shown = headless(window);
    WindowInfo result;
    result.caption = shown.params.caption;
    result.app_title = shown.params.app_title;
    result.application_window = window->application_window;
    result.owner = shown.params.owner;
    result.left = shown.params.left;
    result.top = shown.params.top;
    result.client_width = window->client_width;
    result.client_height = window->client_height;
    // The back end's own record, not the core's flag: the contract suite
    // holds one against the other.
    result.visible = shown.mapped;
    result.focused = s_state.focused == window;
    result.paint_count = shown.paint_count;
    result.icon = shown.shown_icon;
    return result;
}

// With equal captions the window created first is found.
Window* find_window(std::string_view caption)
{
    for (Window* window : windows()) {
        if (!window->application_window && headless(window).params.caption == caption)
            return window;
    }
    return nullptr;
}

// The listener hears of it only when process_messages takes the event from the queue.
void post_close_request(Window* window)
{
    post(EventKind::Close, window);
}

void post_paint(Window* window)
{
    core().input_damage(*window);
}

// The size is set before the damage is reported, so the repaint uses the new one. Until then the
// old pixels remain: after 4 x 3 becomes 5 x 3, pixel() finds 12 pixels where it needs 15 and
// throws.
void resize(Window* window, int client_width, int client_height)
{
    window->client_width = client_width;
    window->client_height = client_height;
    core().input_damage(*window);
}

void set_idle_handler(std::function<void()> handler)
{
    // An empty function removes the handler, since native_wait tests it before the call.
    s_idle_handler = std::move(handler);
}

} // namespace platform::headless
