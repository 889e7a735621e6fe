#pragma once

#include "core/window/LayoutScale.h"

class QRect;
class QWidget;

namespace core {

// The scale of the station's windows on a screen whose available area is given: they are
// designed for a 1440 by 900 screen, the main window's design.
LayoutScale stationScale(const QRect &available);
// The same for the screen widget is on, or the primary screen when widget is nullptr.
LayoutScale stationScale(const QWidget *widget);

// Lays out at the scale a window built at its designed size: the window's and every child's
// geometry and fixed size, the fonts set on them, the margins and spacing of their layouts and
// the icon sizes of their toolbars. Called once, when the window's design is complete.
void scaleWindow(QWidget &window, const LayoutScale &scale);

} // namespace core
