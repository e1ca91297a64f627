/*
 * Turns an X keysym and its modifier flags into the report's own ReportKey. It keeps no state, and
 * a keysym without a case comes back as Name::Other with the modifiers still filled in.
 */
#include "platform/report/report_keys.h"

#include <X11/keysym.h>

namespace platform {

ReportKey report_key_for_keysym(std::uint32_t key, bool alt, bool shift)
{
    using Name = ReportKey::Name;
    // Folding capitals first lets one range test below serve both cases: XK_A (0x41) becomes XK_a
    // (0x61).
    if (key >= XK_A && key <= XK_Z)
        key += XK_a - XK_A;
    ReportKey result;
    result.alt = alt;
    // Shift+Tab can arrive as a keysym of its own, which counts as shift even when the flag is not
    // set.
    result.shift = shift || key == XK_ISO_Left_Tab;
    switch (key) {
    case XK_Return:
    case XK_KP_Enter:
        result.name = Name::Enter;
        break;
    case XK_space:
        result.name = Name::Space;
        break;
    case XK_Escape:
        result.name = Name::Escape;
        break;
    case XK_F4:
        result.name = Name::F4;
        break;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        result.name = Name::Tab;
        break;
    case XK_Left:
        result.name = Name::Left;
        break;
    case XK_Up:
        result.name = Name::Up;
        break;
    case XK_Right:
        result.name = Name::Right;
        break;
    case XK_Down:
        result.name = Name::Down;
        break;
    default:
        if ((key >= XK_a && key <= XK_z) || (key >= XK_0 && key <= XK_9)) {
            result.name = Name::Letter;
            // These keysyms equal their ASCII codes, so the cast loses nothing.
            result.letter = static_cast<char>(key);
        }
        break;
    }
    return result;
}

} // namespace platform
