#pragma once

#include "biometrics/engine/FingerImage.h"
#include "biometrics/engine/MinutiaeTemplate.h"

#include <QColor>
#include <QImage>
#include <array>
#include <vector>

namespace biometrics {

// The six colours of the fingerprint picture: plain and matched for ridge endings,
// bifurcations and direction ticks.
struct DisplayColours
{
    QColor endingPlain = Qt::red;
    QColor endingMatched = Qt::green;
    QColor bifurcationPlain = Qt::blue;
    QColor bifurcationMatched = Qt::green;
    QColor directionPlain = Qt::red;
    QColor directionMatched = Qt::green;

    // Colour values with red in the low byte, in the order above.
    static DisplayColours fromRgbValues(const std::array<int, 6> &values);
};

// The grey image with the template's minutiae drawn over it: a circle for an ending, a
// square for a bifurcation, a tick in the minutia's direction. The minutiae listed in
// matched (template order) are drawn in the matched colours.
QImage drawFingerprint(const engine::FingerImage &image, const engine::MinutiaeTemplate &features,
                       const std::vector<int> &matched, const DisplayColours &colours);

} // namespace biometrics
