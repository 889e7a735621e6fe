#pragma once

namespace biometrics::engine {

// The engine's result codes. An extraction returns its quality (0 low, 1 medium, 2 high)
// or one of the negative codes.
namespace Result {
constexpr int Ok = 0;
constexpr int Matched = 1;
constexpr int NotInitialized = -2;
constexpr int NullParameter = -5;
constexpr int OutOfBounds = -8;
constexpr int NotNow = -107;
constexpr int ExtractionFailed = -108; // too few minutiae
constexpr int ImageSize = -109;        // a side outside 100-2048 pixels
constexpr int ImageResolution = -110;  // outside 250-1000 dpi
constexpr int InvalidFileName = -207;  // the file cannot be read
constexpr int InvalidFileType = -208;  // not an uncompressed bitmap we can use
constexpr int InvalidTemplate = -997;
} // namespace Result

enum class Quality { Low = 0, Medium = 1, High = 2 };

} // namespace biometrics::engine
