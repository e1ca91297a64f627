// Where the report drawn by the program itself (on X11 and Wayland) has its
// buttons: in its bottom strip, right-aligned, 75 x 23 each, 6 apart, 10
// from the right and bottom edges.
#pragma once

#include "tests/e2e/screen.h"

namespace e2e {

struct ButtonCentres {
    int ok_x;
    int abort_x;
    int y;
};

// The centres in the coordinates of report, the report's client area.
inline ButtonCentres button_centres(Rect const& report)
{
    int const right = report.x + report.width - 10;
    return { right - 75 - 6 - 75 / 2, right - 75 / 2, report.y + report.height - 10 - 23 / 2 };
}

} // namespace e2e
