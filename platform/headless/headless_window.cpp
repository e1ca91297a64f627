// The headless back end: windows kept in memory, an event queue that tests
// fill, and the same listener calls as a real window system makes.
#include "headless.h"
#include "headless_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace platform {
namespace {

enum class EventKind {
    Paint,
    Close,
};

struct Event {
    EventKind kind;
    Window* window;
};

struct State {
    bool initialized { false };
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<Event> queue;
    Window* focused { nullptr };
};

State s_state;
// Outlives initialize() and finalize(): a test installs it before start-up.
std::function<void()> s_idle_handler;

Window* add_window(WindowParams const& params, bool application_window)
{
    if (!s_state.initialized)
        throw Error { "headless: the back end is not initialised" };
    auto window = std::make_unique<Window>();
    window->params = params;
    window->application_window = application_window;
    window->client_width = params.client_width;
    window->client_height = params.client_height;
    s_state.windows.push_back(std::move(window));
    return s_state.windows.back().get();
}

void post(EventKind kind, Window* window)
{
    // Repaints of one window merge, as exposures do on a real screen.
    if (kind == EventKind::Paint) {
        for (auto const& event : s_state.queue) {
            if (event.kind == kind && event.window == window)
                return;
        }
    }
    s_state.queue.push_back({ kind, window });
}

void dispatch(Event const& event)
{
    Window& window = *event.window;
    switch (event.kind) {
    case EventKind::Paint:
        if (window.visible && !window.application_window)
            headless::paint(window);
        break;
    case EventKind::Close:
        if (window.params.listener)
            window.params.listener->on_close_request();
        break;
    }
}

} // namespace

void initialize()
{
    s_state = {};
    s_state.initialized = true;
}

void finalize()
{
    s_state = {};
}

Window* create_application_window(std::string const& title, WindowListener* listener)
{
    WindowParams params;
    params.caption = title;
    params.app_title = title;
    params.listener = listener;
    return add_window(params, true);
}

Window* create_window(WindowParams const& params)
{
    return add_window(params, false);
}

void show_window(Window* window)
{
    window->visible = true;
    s_state.focused = window;
    post(EventKind::Paint, window);
}

void hide_window(Window* window)
{
    window->visible = false;
    if (s_state.focused == window)
        s_state.focused = nullptr;
}

void invalidate(Window* window)
{
    post(EventKind::Paint, window);
}

void destroy_window(Window* window)
{
    std::erase_if(s_state.queue, [window](Event const& event) { return event.window == window; });
    if (s_state.focused == window)
        s_state.focused = nullptr;
    std::erase_if(s_state.windows, [window](auto const& owned) { return owned.get() == window; });
}

Rect client_rect(Window* window)
{
    return { 0, 0, window->client_width, window->client_height };
}

Window* active_window()
{
    return s_state.focused;
}

// The headless screen has the colour depth of a usual X server's.
int screen_depth()
{
    return 24;
}

void set_icon(Window* window, IconImages images)
{
    window->icon = images ? *images : std::vector<IconImage> {};
}

void process_messages()
{
    while (!s_state.queue.empty()) {
        Event event = s_state.queue.front();
        s_state.queue.pop_front();
        dispatch(event);
    }
}

void wait_message()
{
    if (!s_state.queue.empty())
        return;
    if (s_idle_handler)
        s_idle_handler();
    if (s_state.queue.empty()) {
        // A thrown error would go to the report and the loop would wait again,
        // for ever; a test that forgot to play the user fails loudly instead.
        std::fprintf(stderr, "headless: waiting for an event that nothing will post\n");
        std::abort();
    }
}

namespace headless {

std::vector<Window*> windows()
{
    std::vector<Window*> all;
    for (auto const& window : s_state.windows)
        all.push_back(window.get());
    return all;
}

WindowInfo info(Window* window)
{
    WindowInfo result;
    result.caption = window->params.caption;
    result.app_title = window->params.app_title;
    result.application_window = window->application_window;
    result.owner = window->params.owner;
    result.left = window->params.left;
    result.top = window->params.top;
    result.client_width = window->client_width;
    result.client_height = window->client_height;
    result.visible = window->visible;
    result.focused = s_state.focused == window;
    result.paint_count = window->paint_count;
    result.icon = window->icon;
    return result;
}

Window* find_window(std::string_view caption)
{
    for (auto const& window : s_state.windows) {
        if (!window->application_window && window->params.caption == caption)
            return window.get();
    }
    return nullptr;
}

void post_close_request(Window* window)
{
    post(EventKind::Close, window);
}

void post_paint(Window* window)
{
    post(EventKind::Paint, window);
}

void resize(Window* window, int client_width, int client_height)
{
    window->client_width = client_width;
    window->client_height = client_height;
    post(EventKind::Paint, window);
}

void set_idle_handler(std::function<void()> handler)
{
    s_idle_handler = std::move(handler);
}

} // namespace headless
} // namespace platform
