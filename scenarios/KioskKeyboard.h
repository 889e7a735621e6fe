#pragma once

#include "support/VirtualDisplay.h"

#include <QString>

namespace scenarios {

// The kiosk's keyboard: the station's window on a virtual X display of its own (Xvfb), where a
// person types a PIN and presses Enter (xdotool, through the display's XTEST extension).
class KioskKeyboard
{
public:
    // Starts the display on a free number; throws std::runtime_error when it cannot.
    void start();
    QString display() const { return m_display.name(); }
    // Types the PIN into the window of the station's process once it shows, and Enter after
    // a PIN the box does not take by itself; false, with lastError(), when no window took them.
    bool type(const QString &pin, qint64 stationPid);
    QString lastError() const { return m_error; }

private:
    testing_support::VirtualDisplay m_display;
    QString m_error;
};

} // namespace scenarios
