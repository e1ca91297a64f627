// Keys named as X and xkbcommon name them (keysyms; the two share their
// numbers), as the report's model names them.
#pragma once

#include "platform/report/report_model.h"

#include <cstdint>

namespace platform {

// The key of the keysym of the key's first level (letters in either case),
// with the modifiers held.
ReportKey report_key_for_keysym(std::uint32_t keysym, bool alt, bool shift);

} // namespace platform
