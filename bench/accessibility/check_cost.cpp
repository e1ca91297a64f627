// One check for assistive technology, as the program makes it once its
// first frame is out, in a process of its own (the library is opened once):
// prints the milliseconds it took and whether it connected.
#include "platform/accessibility/accessibility.h"
#include "platform/headless/headless.h"

#include <chrono>
#include <cstdio>

namespace {

// No windows (a window system without any): the check and the connection
// are what is measured.
class NoWindows final : public platform::accessibility::Host {
public:
    std::optional<platform::accessibility::Point> client_origin(platform::Window const*) const override { return std::nullopt; }
};

} // namespace

int main()
{
    platform::use_backend(platform::headless::make_backend());
    NoWindows host;
    auto const start = std::chrono::steady_clock::now();
    platform::accessibility::start(host);
    std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f %s\n", took.count(), platform::accessibility::descriptor() >= 0 ? "on" : "off");
}
