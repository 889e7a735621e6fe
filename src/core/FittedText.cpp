/*
 * Fits text into QLabel widgets in one of two ways: a one-line label shrinks its font until the
 * text's width fits, and a fixed-size wrapping label shrinks its font and then cuts characters
 * from the middle of the text until it fits.
 */
#include "core/FittedText.h"

#include <QFontMetricsF>
#include <QLabel>

namespace core {

void setFittedText(QLabel &label, const QString &text)
{
    constexpr qreal SmallestPoints = 6;
    constexpr qreal Step = 0.25;
    label.setText(text);
    // The width left for the text is the contents width less the margin on both sides.
    const qreal room = label.contentsRect().width() - 2 * label.margin();
    QFont font = label.font();
    // The font shrinks by 0.25 points at a time, stopping at the first size that fits or at 6
    // points.
    while (font.pointSizeF() > SmallestPoints && QFontMetricsF(font).horizontalAdvance(text) > room)
        font.setPointSizeF(font.pointSizeF() - Step);
    label.setFont(font);
}

void showFittedInArea(QLabel &label, const QString &text, qreal smallestPoints)
{
    constexpr qreal Step = 1;
    const auto fits = [&label](const QString &candidate) {
        label.setText(candidate);
        return label.heightForWidth(label.width()) <= label.height();
    };
    QFont font = label.font();
    bool whole = fits(text);
    // The loop stops before a step would go below smallestPoints: for a 12-point font with a floor
    // of 9, it tries 11, 10 and 9. A floor of 0 never shrinks the font. The smaller font stays set
    // on the label.
    while (!whole && smallestPoints > 0 && font.pointSizeF() - Step >= smallestPoints) {
        font.setPointSizeF(font.pointSizeF() - Step);
        label.setFont(font);
        whole = fits(text);
    }
    if (whole)
        return;
    const QString gap = QStringLiteral(" … ");
    // With kept = 5, cut keeps 2 characters from the start and 3 from the end around the gap.
    const auto cut = [&](qsizetype kept) { return text.left(kept / 2) + gap + text.right(kept - kept / 2); };
    qsizetype low = 0;
    qsizetype high = text.size() - 1;
    while (low < high) {
        // This binary search finds the largest kept count whose cut fits. The middle rounds up so
        // that low = middle always moves forward. When nothing fits, low is 0 and only the gap
        // shows.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(cut(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    label.setText(cut(low));
}

} // namespace core
