#pragma once

#include <QColor>

namespace core {

// The dark grey of the station's designed texts and captions.
inline const QColor DarkGrey(0x40, 0x40, 0x40);

} // namespace core
