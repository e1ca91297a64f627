// The error report without a screen: each report takes the next step of a
// script that the test set, or else the input posted for it, and is recorded
// for the test to inspect.
#include "headless_internal.h"

#include <deque>
#include <optional>

namespace platform::headless {

namespace {

std::deque<std::function<int()>> s_script;
std::vector<DialogRecord> s_shown;
// Keys posted for reports; none stands for the close box.
std::deque<std::optional<ReportKey>> s_input;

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

void post_report_key(ReportKey key)
{
    s_input.push_back(key);
}

void post_report_close()
{
    s_input.push_back(std::nullopt);
}

void reset_dialogs()
{
    s_script.clear();
    s_input.clear();
    s_shown.clear();
}

int show_report(Window* owner, Report const& report)
{
    s_shown.push_back({ owner, report });
    if (!s_script.empty()) {
        auto step = std::move(s_script.front());
        s_script.pop_front();
        return step();
    }
    // The keys and answers of every back end's own report.
    ReportModel model(report);
    while (!model.answer() && !s_input.empty()) {
        auto const input = s_input.front();
        s_input.pop_front();
        if (input)
            model.key(*input);
        else
            model.close();
    }
    return model.answer().value_or(report.cancel_button);
}

} // namespace platform::headless
