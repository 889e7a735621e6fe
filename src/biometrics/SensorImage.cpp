/*
 * Checks a sensor frame and copies it into the engine's image, or gives a readable refusal and an
 * empty image.
 */
#include "biometrics/SensorImage.h"

#include <cmath>

namespace biometrics {

SensorImage SensorImage::fromFrame(const SensorFrame &frame)
{
    SensorImage result;
    if (frame.width <= 0 || frame.height <= 0 || !frame.data || frame.size <= 0) {
        result.refusal =
            QStringLiteral("imagem vazia (%1 x %2, %3 bytes)").arg(frame.width).arg(frame.height).arg(frame.size);
        return result;
    }
    if (frame.width > MaxSide || frame.height > MaxSide) {
        result.refusal = QStringLiteral("imagem grande demais (%1 x %2)").arg(frame.width).arg(frame.height);
        return result;
    }
    // Both sides are at most 2048 here; a 300 × 400 frame needs 120000 bytes.
    const qint64 pixels = frame.width * frame.height;
    if (frame.size < pixels) {
        result.refusal = QStringLiteral("imagem incompleta (%1 de %2 bytes)").arg(frame.size).arg(pixels);
        return result;
    }
    // libfprint leaves the resolution at 0 where a driver takes its usual 500 dpi.
    const double dpi = frame.ppmm == 0 ? AssumedDpi : frame.ppmm * 25.4;
    // A ppmm of 19.685 gives 499.999 dpi, rounded to 500; a negative ppmm or NaN fails this check.
    if (!std::isfinite(dpi) || dpi < 1 || dpi > MaxDpi) {
        result.refusal = QStringLiteral("imagem sem resolução (ppmm %1)").arg(frame.ppmm);
        return result;
    }
    result.image.width = int(frame.width);
    result.image.height = int(frame.height);
    result.image.resolution = int(std::lround(dpi));
    // Only the first width × height bytes are copied into the image's own array.
    result.image.pixels = QByteArray(reinterpret_cast<const char *>(frame.data), qsizetype(pixels));
    return result;
}

} // namespace biometrics
