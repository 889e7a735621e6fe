#pragma once

#include <QImage>
#include <QString>

namespace widgets {

// The progress bar's tile pictures, "PRG" followed by the colour set (1 green, 2 blue, 3 dark
// slate blue, 4 amber, 5 sage green, 6 grey, 7 yellow, 8 orange) and the orientation: 0 is
// 8 x 10 pixels for a horizontal bar, 1 the same turned, 10 x 8, for a vertical one. Shaded
// from light edges to a dark middle across the bar. Names match without regard to case; any
// other name gives a null image.
QImage barPicture(const QString &name);

} // namespace widgets
