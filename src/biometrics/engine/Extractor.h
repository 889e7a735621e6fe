#pragma once

#include "biometrics/engine/FingerImage.h"
#include "biometrics/engine/MinutiaeTemplate.h"

#include <QByteArray>

namespace biometrics::engine {

constexpr int TargetResolution = 500;
constexpr int MinImageSide = 100;
constexpr int MaxImageSide = 2048;
constexpr int MinResolution = 250;
constexpr int MaxResolution = 1000;
constexpr int MinMinutiae = 10;

struct Extraction
{
    int code = 0; // quality 0-2, or ImageSize, ImageResolution, ExtractionFailed, NullParameter
    MinutiaeTemplate features;
    QByteArray bytes; // the encoded template when code >= 0
};

// The finger's template: the image is brought to 500 dpi, segmented, its ridge orientation
// estimated, enhanced with oriented Gabor filters, binarised and thinned; minutiae are read
// from the skeleton with their direction and quality.
Extraction extractTemplate(const FingerImage &image);

// The minutiae of a 500-dpi image, before any count is required of them.
MinutiaeTemplate findMinutiae(const FingerImage &image500);

} // namespace biometrics::engine
