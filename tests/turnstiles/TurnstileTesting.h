#pragma once

#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "support/QStringPrinters.h"
#include "support/StationFolder.h"

#include <QStringList>
#include <QTest>
#include <ostream>

namespace turnstiles_testing {

// The values of the error-log section of "acesso.ini".
inline QStringList errorLog(const testing_support::StationFolder &folder)
{
    const core::IniFile ini(folder.iniPath());
    QStringList values;
    for (const QString &key : ini.keys(core::ErrorLogSection))
        values.append(ini.value(core::ErrorLogSection, key).value_or(QString()));
    return values;
}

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
