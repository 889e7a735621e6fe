#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QString>
#include <QtGlobal>

namespace biometrics {

// An image as a sensor hands it over: its size, its pixels per millimetre and its bytes.
struct SensorFrame
{
    qint64 width = 0;
    qint64 height = 0;
    double ppmm = 0;
    const uchar *data = nullptr;
    qint64 size = 0;
};

// The frame as the engine's image at ppmm × 25.4 dpi (500 dpi when ppmm is 0, as libfprint
// reports it for a driver that keeps the usual resolution), or the reason it is refused
// (empty, larger than a sensor takes, fewer bytes than width × height, a resolution that is
// negative or not a number). Bytes beyond width × height are not part of the image.
struct SensorImage
{
    static constexpr int MaxSide = 2048;
    static constexpr double AssumedDpi = 500;
    static constexpr double MaxDpi = 100000;

    engine::FingerImage image;
    QString refusal; // empty when the image is usable

    static SensorImage fromFrame(const SensorFrame &frame);
};

} // namespace biometrics
