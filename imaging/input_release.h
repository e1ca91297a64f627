// When the decoder gives back the memory of input it has read: the caller's
// release_input, called in few and large steps. Internal to the decoder.
#pragma once

#include "imaging/png_decoder.h"

#include <cstdint>
#include <span>

namespace imaging::detail {

// Hands the pieces of data that a pass over it is done with to the caller's
// release, gathered into steps. Releasing memory costs a flush of the
// processor's address translations, so the steps are few: half of the data
// left to read, down to a quarter of a MiB. As the picture's memory grows
// faster than the data is read, the input kept early costs no more than the
// small steps near the end, where the picture is nearly whole.
class InputRelease {
public:
    InputRelease(DecodeHelp const& help, std::span<std::uint8_t const> data)
        : m_release(help.release_input)
        , m_data(data)
    {
    }
    InputRelease(InputRelease const&) = delete;
    InputRelease& operator=(InputRelease const&) = delete;

    // Interlaced rows touch the whole picture early, while little of the
    // data is read, so none of the data stays in memory until it is read,
    // and what is read goes in small steps.
    void start_interlaced();
    // A new pass over the data starts.
    void restart() { m_from = nullptr; }
    void done_with(std::span<std::uint8_t const> piece);

private:
    std::function<void(std::span<std::uint8_t const>)> const& m_release;
    std::span<std::uint8_t const> const m_data;
    std::uint8_t const* m_from { nullptr };
    bool m_small_steps { false };
};

} // namespace imaging::detail
