// A window of the X11 back end with the error report shown over it, for the
// tests of the report's modality: once the report is answered it prints what
// reached the window meanwhile.
#include "platform/platform.h"

#include <cstdio>
#include <unistd.h>

namespace {

class Listener : public platform::WindowListener {
public:
    platform::Window* window { nullptr };
    int paints { 0 };
    int close_requests { 0 };

    void on_paint(platform::Canvas& canvas) override
    {
        ++paints;
        canvas.fill_rect(platform::client_rect(window), 0x3366CC);
    }
    void on_close_request() override { ++close_requests; }
};

} // namespace

int main()
{
    platform::use_backend(platform::choose_backend());
    platform::Backend& backend = platform::backend();
    backend.initialize();
    Listener application_listener;
    Listener listener;
    platform::WindowParams params;
    params.caption = "Owner";
    params.left = 100;
    params.top = 100;
    params.client_width = 400;
    params.client_height = 300;
    params.app_title = "probe";
    params.owner = backend.create_application_window("probe", &application_listener);
    params.listener = &listener;
    listener.window = backend.create_window(params);
    backend.show_window(listener.window);
    for (;;) {
        backend.process_messages();
        if (listener.paints > 0 && backend.active_window() == listener.window)
            break;
        // The window gets no event when the window manager focuses it: once
        // it is painted, the focus is polled for.
        if (listener.paints > 0)
            usleep(10000);
        else
            backend.wait_message();
    }

    int const paints_before = listener.paints;
    int const answer = backend.show_report(
        listener.window, { "probe", "Something failed.\r\n\r\nSecond line", { "&OK", "Abort" }, 0, 0 });
    bool const focus_back = backend.active_window() == listener.window;
    std::printf("answer=%s paints=%d close_requests=%d focus_back=%d\n", answer == 0 ? "ok" : "abort",
        listener.paints - paints_before, listener.close_requests, focus_back ? 1 : 0);
    backend.finalize();
    return 0;
}
