// process_probe OUT [ARGUMENTS...]
//
// Writes to OUT, one per line in UTF-8, what the program learns of its own
// start through the platform: its path, each part of its command line, and
// the variable LOGOVIEW_PROBE (or "(none)").
#include "platform/platform.h"
#include "tests/support/system.h"

#include <fstream>

int main()
{
    auto const arguments = platform::command_line();
    if (arguments.size() < 2)
        return 2;
    std::ofstream out(test_support::path_from_utf8(arguments[1]), std::ios::binary);
    out << platform::module_path() << '\n';
    for (auto const& argument : arguments)
        out << argument << '\n';
    out << platform::environment_variable("LOGOVIEW_PROBE").value_or("(none)") << '\n';
    return out ? 0 : 1;
}
