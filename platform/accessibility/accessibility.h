// The program as assistive technology (a screen reader) meets it on Linux:
// AT-SPI on the accessibility bus, spoken through sd-bus. It is a view of
// what the window core and the report already hold (captions, client
// areas, pictures, the report's buttons and focus), never a copy: every
// question is answered from there. Back ends hand it only what the window
// system alone knows (activation, positions) and serve its descriptor from
// their loops. Nothing of it runs, and no library is loaded, until
// assistive technology is found on.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ReportView;

namespace accessibility {

struct Point {
    int x { 0 };
    int y { 0 };
};

// What a back end tells of its windows.
class Host {
public:
    virtual ~Host() = default;
    // Every live window, the application window among them.
    virtual std::vector<Window*> live_windows() const = 0;
    // The window with the keyboard focus among ours, or none.
    virtual Window const* focused_window() = 0;
    // Where the window's client area is on the screen; none where the
    // window system tells no client (Wayland), and extents are then given
    // relative to the window.
    virtual std::optional<Point> client_origin(Window const* window) const = 0;
};

// Whether assistive technology is on (org.a11y.Status, started by no one);
// if so, connects to the accessibility bus, exports the objects and
// registers with the registry. Made once the first frame is out and again
// when a report opens; does nothing once connected.
void start(Host& host);

// The connection's descriptor and the poll events it waits for, for the
// loops that wait beside the display; -1 while not connected.
int descriptor();
short poll_events();
// Handles every message that came; safe to call when not connected.
void dispatch();

// One of our windows gained or lost the keyboard focus.
void window_activated(Window const* window, bool active);

// The report while it is open: exported as an alert when assistive
// technology is on (checked on opening), marked defunct and removed when
// this ends. The view is the report's own; actions answer through its model
// as a click does. origin gives the report's client area on the screen
// (none: relative to the window).
class OpenReport {
public:
    OpenReport(Host& host, ReportView& view, Report const& report, std::function<std::optional<Point>()> origin);
    ~OpenReport();
    OpenReport(OpenReport const&) = delete;
    OpenReport& operator=(OpenReport const&) = delete;

    // The report's window gained or lost the keyboard focus.
    void activated(bool active);
    // Input changed the model: announces the focus if it moved.
    void changed();

    ReportView& view() { return m_view; }
    Report const& report() const { return m_report; }
    std::optional<Point> origin() const { return m_origin(); }
    bool active() const { return m_active; }

private:
    ReportView& m_view;
    Report const& m_report;
    std::function<std::optional<Point>()> m_origin;
    bool m_active { false };
    int m_announced_focus { -1 };
};

} // namespace accessibility
} // namespace platform
