#include "imaging/input_release.h"

#include <algorithm>

namespace imaging::detail {

namespace {

// The smallest step in which input is released, and the step where all of
// the picture's memory is there from the start.
constexpr std::size_t release_step = std::size_t(256) << 10;
constexpr std::size_t small_release_step = std::size_t(512) << 10;

} // namespace

void InputRelease::start_interlaced()
{
    if (m_release && m_data.size() >= release_step) {
        m_release(m_data);
        m_small_steps = true;
    }
}

void InputRelease::done_with(std::span<std::uint8_t const> piece)
{
    if (!m_release)
        return;
    if (!m_from)
        m_from = piece.data();
    std::uint8_t const* const end = piece.data() + piece.size();
    std::uint8_t const* const data_end = m_data.data() + m_data.size();
    std::size_t const step = m_small_steps ? small_release_step : std::max(release_step, std::size_t(data_end - end) / 2);
    if (std::size_t(end - m_from) >= step) {
        m_release({ m_from, end });
        m_from = nullptr;
    }
}

} // namespace imaging::detail
