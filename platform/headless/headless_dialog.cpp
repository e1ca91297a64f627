// The error report without a screen: each report takes the next step of a
// script that the test set, and is recorded for the test to inspect.
#include "headless_internal.h"

#include <deque>

namespace platform::headless {

namespace {

std::deque<std::function<int()>> s_script;
std::vector<DialogRecord> s_shown;

} // namespace

void script_dialog(std::function<int()> step)
{
    s_script.push_back(std::move(step));
}

void queue_dialog_answer(int button)
{
    script_dialog([button] { return button; });
}

std::vector<DialogRecord> const& shown_dialogs()
{
    return s_shown;
}

void reset_dialogs()
{
    s_script.clear();
    s_shown.clear();
}

int show_report(Window* owner, Report const& report)
{
    s_shown.push_back({ owner, report });
    if (s_script.empty())
        return report.cancel_button;
    auto step = std::move(s_script.front());
    s_script.pop_front();
    return step();
}

} // namespace platform::headless
