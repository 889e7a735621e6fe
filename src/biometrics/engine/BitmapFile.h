#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QByteArrayView>
#include <QString>

namespace biometrics::engine {

// An uncompressed Windows bitmap turned into a grey finger image, or the reason it was refused.
struct BitmapRead
{
    int code = 0; // 0, InvalidFileName or InvalidFileType
    FingerImage image;
    QString refusal;
};

// The bitmap's bytes (8-bit palette, 24-bit or 32-bit, bottom-up or top-down rows). The
// file does not say the resolution a sensor scanned at: the caller gives it.
BitmapRead parseBitmap(QByteArrayView bytes, int resolution);

// Reads and parses a bitmap file: InvalidFileName when it cannot be read.
BitmapRead readBitmapFile(const QString &path, int resolution);

// An 8-bit bitmap with a grey palette, bottom-up, for saving an image as a file.
QByteArray encodeBitmap(const FingerImage &image);

} // namespace biometrics::engine
