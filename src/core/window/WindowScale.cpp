/*
 * Works out the station's layout scale and applies it to a window built at its designed size.
 * stationScale uses the main window's own scale when the widget belongs to it, and otherwise fits
 * the design into a screen's available area. scaleWindow walks the window and all its children,
 * scaling fonts, geometry, fixed sizes, layout margins and spacing, and toolbar icon sizes.
 */
#include "core/window/WindowScale.h"

#include "core/window/MainWindow.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QToolBar>

namespace core {

namespace {

// Only nested layouts are reached from here; a child widget's own layout is scaled when
// scaleWindow reaches that widget.
void scaleLayout(QLayout &layout, const LayoutScale &scale)
{
    const QMargins margins = layout.contentsMargins();
    layout.setContentsMargins(scale.length(margins.left()), scale.length(margins.top()),
                              scale.length(margins.right()), scale.length(margins.bottom()));
    // A negative spacing takes the style's default and is left unscaled.
    if (layout.spacing() >= 0)
        layout.setSpacing(scale.length(layout.spacing()));
    for (int i = 0; i < layout.count(); ++i) {
        if (QLayout *inner = layout.itemAt(i)->layout())
            scaleLayout(*inner, scale);
    }
}

} // namespace

LayoutScale stationScale(const QRect &available)
{
    return LayoutScale::fitting(QSize(MainWindow::DesignWidth, MainWindow::DesignHeight), available.size());
}

LayoutScale stationScale(const QWidget *widget)
{
    // Any widget inside the main window gets the scale the main window already uses, so its boxes
    // match it.
    if (const auto *main = qobject_cast<const MainWindow *>(widget ? widget->window() : nullptr))
        return main->layoutScale();
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a default-constructed LayoutScale is returned.
    return screen ? stationScale(screen->availableGeometry()) : LayoutScale();
}

void scaleWindow(QWidget &window, const LayoutScale &scale)
{
    // findChildren recurses through all descendants; with the window put first, index i of
    // designedPoints belongs to widgets[i].
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets.prepend(&window);
    // A child that inherits its font size from its parent must not be scaled twice: every size
    // is read as designed before any is changed.
    QList<qreal> designedPoints;
    for (const QWidget *widget : std::as_const(widgets))
        designedPoints.append(widget->font().pointSizeF());

    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets.at(i);
        // Only the window and children with a font set on them are scaled; the others inherit a
        // scaled font. A font sized in pixels reports a point size of 0 or less and is skipped.
        if ((widget == &window || widget->testAttribute(Qt::WA_SetFont)) && designedPoints.at(i) > 0) {
            QFont font = widget->font();
            font.setPointSizeF(scale.points(designedPoints.at(i)));
            widget->setFont(font);
        }
        // The geometry is read before setFixedSize can change it.
        const QRect designed = widget->geometry();
        // A widget whose minimum and maximum sizes match keeps a fixed size, scaled, or that size
        // would override the new geometry.
        if (widget->minimumSize() == widget->maximumSize())
            widget->setFixedSize(scale.size(widget->minimumSize()));
        // The window keeps its position and only changes size; each child is moved and resized.
        if (widget == &window)
            widget->resize(scale.size(designed.size()));
        else
            widget->setGeometry(scale.rect(designed));
        if (QLayout *layout = widget->layout())
            scaleLayout(*layout, scale);
        if (auto *toolbar = qobject_cast<QToolBar *>(widget))
            toolbar->setIconSize(scale.size(toolbar->iconSize()));
    }
}

} // namespace core
