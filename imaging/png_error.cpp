/*
 * Turns a PngError, or a zlib status, into its message text and throws that as a DecodeError. Zlib
 * statuses are first mapped to the same error codes, so one switch supplies the texts of both
 * kinds of failure.
 */
#include "imaging/png_error.h"

#include "imaging/png_decoder.h"

#include <zlib.h>

#include <string>

namespace imaging::detail {

namespace {

std::string message(PngError error, std::string_view detail)
{
    switch (error) {
    case PngError::WrongImageFormat:
        return "Wrong image format";
    case PngError::InvalidChunkLength:
        return "Invalid chunklength";
    case PngError::ChunkBeyondStream:
        return "Chunk length exceeds stream length";
    case PngError::CrcMismatch:
        return "CRC check failed";
    case PngError::SecondHeader:
        return "Second IHDR chunk found";
    case PngError::PaletteLength:
        return "Impossible length for PLTE-chunk";
    case PngError::TooManyAlphaValues:
        return "To much alpha values for palette";
    case PngError::UnknownCriticalChunk:
        // The chunk type is copied into the message, so the caller's view need only live until the
        // throw.
        return "Critical chunk " + std::string(detail) + " not recognized";
    case PngError::InvalidPaletteIndex:
        return "Invalid palette index " + std::string(detail);
    // Inflate failures carry zlib's own status texts.
    case PngError::DataError:
        return zError(Z_DATA_ERROR);
    case PngError::BufferError:
        return zError(Z_BUF_ERROR);
    case PngError::NeedDictionary:
        return zError(Z_NEED_DICT);
    case PngError::InsufficientMemory:
        return zError(Z_MEM_ERROR);
    }
    // Reached only by a value outside the enumerators; without a default in the switch, compilers
    // can warn when a new error has no text.
    return "Wrong image format";
}

} // namespace

void fail(PngError error, std::string_view detail)
{
    throw DecodeError(message(error, detail));
}

void fail_inflate(int status)
{
    // No case needs a break, since fail never returns.
    switch (status) {
    case Z_NEED_DICT:
        fail(PngError::NeedDictionary);
    case Z_MEM_ERROR:
        fail(PngError::InsufficientMemory);
    case Z_BUF_ERROR:
        fail(PngError::BufferError);
    // Z_DATA_ERROR and every status not named above are reported as damaged data.
    default:
        fail(PngError::DataError);
    }
}

} // namespace imaging::detail
