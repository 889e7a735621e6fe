#pragma once

#include <QColor>
#include <QString>

class QImage;
class QLabel;

namespace handoff {

// The grey a photo box is cleared to before a photo is painted into it.
inline const QColor PhotoBackground(216, 216, 216);

// Loads a JPEG, PNG or BMP file and paints it scaled into box. When no ordinary file of that
// name exists the box keeps its picture; a file that cannot be read leaves the box cleared to
// the background. Reports nothing.
void CarregaFotoStretch(const QString &path, QLabel &box);

// Clears box to background and paints source scaled by one factor in both directions so that
// it fills the box's height (a relatively taller picture, centred across) or its width
// (centred down); nothing more for an empty source or a box without area.
void AjustaFotoStretch(QLabel &box, const QImage &source, const QColor &background = PhotoBackground);

} // namespace handoff
