#pragma once

#include <QByteArray>
#include <QMetaType>

namespace biometrics::engine {

// An 8-bit grey fingerprint image as a sensor or a file delivers it: rows from the top,
// ridges dark on a light background.
struct FingerImage
{
    QByteArray pixels; // width * height bytes
    int width = 0;
    int height = 0;
    int resolution = 0; // dots per inch

    bool hasPixels() const { return width > 0 && height > 0 && pixels.size() == qsizetype(width) * height; }
};

} // namespace biometrics::engine

Q_DECLARE_METATYPE(biometrics::engine::FingerImage)
