/*
 * Builds a greyscale QImage from a posted fingerprint request by copying raw bytes, row by row,
 * from the fixed offset; names image files after the station clock; and deletes old image files
 * from a folder.
 */
#include "biometrics/controlid/ControlIdImage.h"

#include "core/Clock.h"

#include <QDir>
#include <QFile>

namespace biometrics::controlid {

QImage TerminalImage::picture(const QByteArray &request, int backgroundGrey)
{
    QImage image(Width, Height, QImage::Format_Grayscale8);
    image.fill(backgroundGrey);
    // A request shorter than the full image gives fewer rows and possibly a partial last row; the
    // rest keeps the background grey.
    const QByteArray pixels = request.mid(PixelOffset, qsizetype(Width) * Height);
    for (int y = 0; y < Height; ++y) {
        const qsizetype start = qsizetype(y) * Width;
        if (start >= pixels.size())
            break;
        const qsizetype count = std::min<qsizetype>(Width, pixels.size() - start);
        std::copy_n(pixels.constData() + start, count, reinterpret_cast<char *>(image.scanLine(y)));
    }
    return image;
}

QString TerminalImage::fileName(const QString &extension)
{
    return QStringLiteral("bio_") + core::Clock::now().toString(QStringLiteral("ddMMyy_HHmmss")) + extension;
}

void ApagaImagensBiometricas(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &pattern : {QStringLiteral("*.bmp"), QStringLiteral("*.raw")}) {
        const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : names) {
            if (name.contains(QLatin1String("bio_")))
                QFile::remove(dir.filePath(name));
        }
    }
}

} // namespace biometrics::controlid
