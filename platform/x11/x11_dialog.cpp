// FIXME: an interim report dialog until the real one lands; it only writes
// the report to stderr and answers OK.
#include "x11_backend.h"

#include <cstdio>

namespace platform {

DialogAnswer show_error_dialog(Window*, std::string const& title, std::string const& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return DialogAnswer::Ok;
}

} // namespace platform
