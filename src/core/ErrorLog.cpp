#include "core/ErrorLog.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/IniFile.h"

#include <QDebug>

namespace core {

void logError(const QString &procedure, const QString &description, int number)
{
    const QString value = QStringLiteral("(%1) %2 :: %3").arg(number).arg(description, procedure);
    qWarning().noquote() << "error:" << value;

    const IniFile ini(programFile(QStringLiteral("acesso.ini")));
    const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString key = stamp;
    for (int n = 2; ini.value(ErrorLogSection, key).has_value(); ++n)
        key = stamp + QStringLiteral(" #%1").arg(n);
    ini.setValue(ErrorLogSection, key, value);
}

} // namespace core
