#pragma once

#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "support/QStringPrinters.h"
#include "support/StationFolder.h"

#include <QStringList>
#include <QTest>
#include <ostream>

namespace turnstiles_testing {

// Fires a timer's timeout now, as if its time had come.
inline void fire(QTimer &timer)
{
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// Lets the socket events that are already on their way arrive.
inline void settle()
{
    QTest::qWait(50);
}

} // namespace turnstiles_testing
