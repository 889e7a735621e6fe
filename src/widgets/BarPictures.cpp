/*
 * Draws the progress bar's tile pictures in code. barPicture picks a colour set and an orientation
 * from the name, then paints each row across the bar in one shade, lightened towards the edges by
 * towardsWhite.
 */
#include "widgets/BarPictures.h"

#include <QColor>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace widgets {

namespace {

// The darkest shade of each colour set, in the middle of the bar.
const std::array<QColor, 8> SetColours{
    QColor(0x1E, 0x8C, 0x2A), QColor(0x1F, 0x5F, 0xC8), QColor(0x48, 0x3D, 0x8B), QColor(0xE0, 0x9A, 0x00),
    QColor(0x7A, 0x92, 0x6A), QColor(0x70, 0x70, 0x70), QColor(0xE6, 0xD2, 0x00), QColor(0xF0, 0x78, 0x0A),
};

// Moves each channel the given fraction of the way to 255: amount 0 keeps the colour, 1 gives
// white. A red of 0x1E (30) at 0.65 becomes 30 + 225 × 0.65 = 176.25, rounded to 176.
QColor towardsWhite(const QColor &colour, double amount)
{
    const auto mix = [amount](int channel) { return int(std::lround(channel + (255 - channel) * amount)); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

} // namespace

QImage barPicture(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^prg([1-8])([01])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    // The set digit 1 to 8 indexes the array from 0.
    const QColor dark = SetColours.at(std::size_t(match.captured(1).toInt() - 1));
    const bool vertical = match.captured(2) == QLatin1String("1");

    constexpr int Thickness = 10;
    constexpr int Length = 8;
    QImage picture(vertical ? Thickness : Length, vertical ? Length : Thickness, QImage::Format_RGB32);
    for (int across = 0; across < Thickness; ++across) {
        // fromMiddle is 1 at both edges and smallest at the two middle rows: across 0 gives 4.5 /
        // 4.5 = 1 and a lightening of 0.65, and across 4 gives 0.5 / 4.5 ≈ 0.11, lightening about
        // 0.07.
        const double fromMiddle = std::abs(across - (Thickness - 1) / 2.0) / ((Thickness - 1) / 2.0);
        const QRgb shade = towardsWhite(dark, 0.65 * fromMiddle).rgb();
        for (int along = 0; along < Length; ++along)
            picture.setPixel(vertical ? across : along, vertical ? along : across, shade);
    }
    return picture;
}

} // namespace widgets
