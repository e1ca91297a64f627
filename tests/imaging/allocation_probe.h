// Records the largest single allocation made through operator new, so that a
// test can show that a decoding refused a size before allocating it.
#pragma once

#include <cstddef>

namespace allocation_probe {

void reset();
std::size_t largest();

} // namespace allocation_probe
