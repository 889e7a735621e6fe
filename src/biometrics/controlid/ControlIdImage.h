#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace biometrics::controlid {

// A fingerprint image a terminal posts: 260 x 320 grey bytes, row by row from the top,
// taken from byte 307 of the request on, whatever its header.
struct TerminalImage
{
    static constexpr int Width = 260;
    static constexpr int Height = 320;
    static constexpr qsizetype PixelOffset = 307;
    // A request of this length or less holds no image.
    static constexpr qsizetype MinimumRequest = 83500;

    // The picture; pixels the request does not reach keep the background grey.
    static QImage picture(const QByteArray &request, int backgroundGrey);
    // "bio_" + ddmmyy + "_" + hhmmss + extension, by the station's clock.
    static QString fileName(const QString &extension);
};

// Deletes the ".bmp" and ".raw" files of folder whose names hold "bio_"; subfolders and
// files that cannot be deleted stay.
void ApagaImagensBiometricas(const QString &folder);

} // namespace biometrics::controlid
