/*
 * Draws a fingerprint for display: the 8-bit grey pixels become an RGB32 image, and each minutia
 * of the template is marked over it in a colour chosen by its type and by whether its index is in
 * the matched list. Colours read from stored integers are unpacked with red in the low byte.
 */
#include "biometrics/BiometricDisplay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace biometrics {

namespace {

constexpr double MarkRadius = 4.0; // at 500 dpi
constexpr double TickLength = 12.0;

QColor fromRgbValue(int value)
{
    // Red in bits 0–7, green 8–15, blue 16–23; e.g. 0x0000FF gives pure red and 0xFF0000 pure
    // blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

DisplayColours DisplayColours::fromRgbValues(const std::array<int, 6> &values)
{
    return {fromRgbValue(values[0]), fromRgbValue(values[1]), fromRgbValue(values[2]),
            fromRgbValue(values[3]), fromRgbValue(values[4]), fromRgbValue(values[5])};
}

QImage drawFingerprint(const engine::FingerImage &image, const engine::MinutiaeTemplate &features,
                       const std::vector<int> &matched, const DisplayColours &colours)
{
    if (!image.hasPixels())
        return {};
    QImage picture(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // Rows are read as packed with no padding: row y starts y × width bytes into the pixel
        // data.
        const auto *grey = reinterpret_cast<const uchar *>(image.pixels.constData()) + qsizetype(y) * image.width;
        for (int x = 0; x < image.width; ++x)
            row[x] = qRgb(grey[x], grey[x], grey[x]);
    }
    // A template with no size cannot be scaled, so the grey picture is returned without marks.
    if (features.width <= 0 || features.height <= 0)
        return picture;
    // The template is at 500 dpi; the image may not be.
    const double scaleX = double(image.width) / features.width;
    const double scaleY = double(image.height) / features.height;
    // The radius follows only the horizontal scale; e.g. a 250-pixel-wide image of a 500-wide
    // template gives scaleX 0.5 and a radius of 2.
    const double radius = MarkRadius * scaleX;
    QPainter painter(&picture);
    for (size_t i = 0; i < features.minutiae.size(); ++i) {
        const engine::Minutia &minutia = features.minutiae[i];
        // A linear search for each minutia, so matched may be in any order and duplicates change
        // nothing.
        const bool isMatched = std::find(matched.begin(), matched.end(), int(i)) != matched.end();
        const bool ending = minutia.type == engine::Minutia::Type::Ending;
        const QPointF centre(minutia.x * scaleX, minutia.y * scaleY);
        const QColor mark = ending ? (isMatched ? colours.endingMatched : colours.endingPlain)
                                   : (isMatched ? colours.bifurcationMatched : colours.bifurcationPlain);
        painter.setPen(QPen(mark, 1));
        painter.setBrush(Qt::NoBrush);
        if (ending)
            painter.drawEllipse(centre, radius, radius);
        else
            painter.drawRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
        painter.setPen(QPen(isMatched ? colours.directionMatched : colours.directionPlain, 1));
        const double angle = minutia.radians();
        painter.drawLine(
            centre, centre + QPointF(std::cos(angle) * TickLength * scaleX, std::sin(angle) * TickLength * scaleY));
    }
    return picture;
}

} // namespace biometrics
