// The error report without a screen: each report takes the next step of a
// script that the test set, and is recorded for the test to inspect.
#include "platform/headless/headless.h"

#include <deque>

namespace platform {

namespace {

std::deque<std::function<DialogAnswer()>> s_script;
std::vector<headless::DialogRecord> s_shown;

} // namespace

namespace headless {

void script_dialog(std::function<DialogAnswer()> step)
{
    s_script.push_back(std::move(step));
}

void queue_dialog_answer(DialogAnswer answer)
{
    script_dialog([answer] { return answer; });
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

} // namespace headless

DialogAnswer show_error_dialog(Window* owner, std::string const& title, std::string const& text)
{
    s_shown.push_back({ owner, title, text });
    if (s_script.empty())
        return DialogAnswer::Ok;
    auto step = std::move(s_script.front());
    s_script.pop_front();
    return step();
}

} // namespace platform
