// What the drivers of the Linux back ends share: which they are, and the
// keys by their X names, which xkbcommon shares.
#include "driver.h"

#include <stdexcept>

namespace contract {

std::vector<DriverEntry> native_drivers()
{
    return { { "X11", make_x11_driver }, { "Wayland", make_wayland_driver } };
}

// Modifiers first, as XSession::key and SwaySession::key take it.
std::string key_combination(platform::ReportKey const& key)
{
    using Name = platform::ReportKey::Name;
    std::string name;
    switch (key.name) {
    case Name::Enter:
        name = "Return";
        break;
    case Name::Space:
        name = "space";
        break;
    case Name::Escape:
        name = "Escape";
        break;
    case Name::Tab:
        name = "Tab";
        break;
    case Name::Left:
        name = "Left";
        break;
    case Name::Right:
        name = "Right";
        break;
    case Name::Up:
        name = "Up";
        break;
    case Name::Down:
        name = "Down";
        break;
    case Name::F4:
        name = "F4";
        break;
    case Name::Letter:
        name = std::string(1, key.letter);
        break;
    case Name::Other:
        throw std::invalid_argument("no X key for ReportKey::Name::Other");
    }
    return std::string(key.alt ? "alt+" : "") + (key.shift ? "shift+" : "") + name;
}

} // namespace contract
