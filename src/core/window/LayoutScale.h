#pragma once

#include <QRect>
#include <QSize>

namespace core {

// One factor that lays a window designed for one screen out on another: positions, sizes
// and font sizes all change by it, so the design keeps its proportions.
class LayoutScale
{
public:
    LayoutScale() = default;
    explicit LayoutScale(qreal factor) : m_factor(factor) {}

    // The largest factor at which a design of the given size fits the area; 1 when the
    // area is empty.
    static LayoutScale fitting(const QSize &design, const QSize &area);

    qreal factor() const { return m_factor; }
    int length(int design) const;
    QPoint point(const QPoint &design) const;
    QSize size(const QSize &design) const;
    // The edges are scaled rather than the size, so rectangles that meet in the design
    // still meet and never overlap.
    QRect rect(const QRect &design) const;
    qreal points(qreal design) const { return design * m_factor; }

private:
    qreal m_factor = 1.0;
};

} // namespace core
