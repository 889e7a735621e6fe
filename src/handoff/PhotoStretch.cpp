/*
 * Loads a photo file and paints it into a label's contents area on a plain background, scaled
 * without changing its proportions.
 */
#include "handoff/PhotoStretch.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace handoff {

namespace {

bool acceptedFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "png" || format == "bmp";
}

QImage readPhoto(const QString &path)
{
    QImageReader reader(path);
    // The format is the one the reader detects for the file. Any other format gives a null image,
    // so the box is only cleared.
    if (!acceptedFormat(reader.format()))
        return {};
    return reader.read();
}

// Halves go to the even neighbour; a negative offset becomes 0.
int centredOffset(double room)
{
    // A room of 5 gives 2, and a room of -4 gives 0.
    return std::max(0, static_cast<int>(std::nearbyint(room / 2)));
}

} // namespace

void CarregaFotoStretch(const QString &path, QLabel &box)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.isHidden())
        return;
    AjustaFotoStretch(box, readPhoto(path));
}

void AjustaFotoStretch(QLabel &box, const QImage &source, const QColor &background)
{
    const QSize area = box.contentsRect().size();
    if (area.isEmpty())
        return;
    QImage surface(area, QImage::Format_RGB32);
    surface.fill(background);
    if (!source.isNull()) {
        const double boxWidth = area.width();
        const double boxHeight = area.height();
        QRectF target;
        // For a 300×200 box and a 400×800 photo, 2 > 0.667, so s is 4. The photo becomes 100 wide
        // and sits at x (300−100)/2 = 100.
        if (double(source.height()) / source.width() > boxHeight / boxWidth) {
            const double s = source.height() / boxHeight;
            target = QRectF(centredOffset(boxWidth - source.width() / s), 0, source.width() / s, boxHeight);
        } else {
            const double s = source.width() / boxWidth;
            target = QRectF(0, centredOffset(boxHeight - source.height() / s), boxWidth, source.height() / s);
        }
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, source);
    }
    box.setPixmap(QPixmap::fromImage(surface));
}

} // namespace handoff
