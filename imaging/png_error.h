// The decoder's failures, each with its one message text. Internal to the
// decoder.
#pragma once

#include <string_view>

namespace imaging::detail {

enum class PngError {
    WrongImageFormat,
    InvalidChunkLength,
    ChunkBeyondStream,
    CrcMismatch,
    SecondHeader,
    PaletteLength,
    TooManyAlphaValues,
    UnknownCriticalChunk,
    InvalidPaletteIndex,
    DataError,
    BufferError,
    NeedDictionary,
    InsufficientMemory,
};

// Throws DecodeError with the error's message. Two errors carry a detail:
// the chunk type and the palette index.
[[noreturn]] void fail(PngError error, std::string_view detail = {});

// Throws the error of a zlib status other than success.
[[noreturn]] void fail_inflate(int status);

} // namespace imaging::detail
