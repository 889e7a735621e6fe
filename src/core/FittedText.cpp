#include "core/FittedText.h"

#include <QFontMetricsF>
#include <QLabel>

namespace core {

void setFittedText(QLabel &label, const QString &text)
{
    constexpr qreal SmallestPoints = 6;
    constexpr qreal Step = 0.25;
    label.setText(text);
    const qreal room = label.contentsRect().width() - 2 * label.margin();
    QFont font = label.font();
    while (font.pointSizeF() > SmallestPoints && QFontMetricsF(font).horizontalAdvance(text) > room)
        font.setPointSizeF(font.pointSizeF() - Step);
    label.setFont(font);
}

} // namespace core
