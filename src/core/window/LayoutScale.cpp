/*
 * Scales design coordinates by one factor, rounding each scaled length to the nearest pixel.
 */
#include "core/window/LayoutScale.h"

#include <algorithm>

namespace core {

LayoutScale LayoutScale::fitting(const QSize &design, const QSize &area)
{
    // An empty area or design gives the default factor 1, which avoids dividing by zero and avoids
    // scaling down to nothing.
    if (area.isEmpty() || design.isEmpty())
        return LayoutScale();
    // The smaller ratio wins. A 1440 by 900 design in a 1920 by 1080 area gives min(1.333, 1.2) =
    // 1.2.
    return LayoutScale(std::min(qreal(area.width()) / design.width(), qreal(area.height()) / design.height()));
}

int LayoutScale::length(int design) const
{
    return qRound(design * m_factor);
}

QPoint LayoutScale::point(const QPoint &design) const
{
    return {length(design.x()), length(design.y())};
}

QSize LayoutScale::size(const QSize &design) const
{
    return {length(design.width()), length(design.height())};
}

QRect LayoutScale::rect(const QRect &design) const
{
    const QPoint topLeft = point(design.topLeft());
    // The far corner is scaled on its own and the size is taken as the difference. At factor 1.5,
    // x 1 width 1 gives left 2 (1.5 rounds up) and right 3, so width 1.
    const QPoint end = point(design.topLeft() + QPoint(design.width(), design.height()));
    return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

} // namespace core
