/*
 * Holds the values for the test in which two writers fill one settings section at once. Both
 * writers use the same section, and each key is the writer's letter followed by the index, so 'S'
 * and 7 give key "S7" with value expectedValue(7).
 */
#include "support/SharedSettingsSection.h"

#include "core/settings/SettingsArea.h"

namespace testing_support::shared_section {

namespace {

const QString Name = QStringLiteral("SHARED");

} // namespace

QString expectedValue(int i)
{
    return QStringLiteral("valor %1").arg(i);
}

QString readValue(QChar writer, int i)
{
    return core::GetSetting(Name, Name, writer + QString::number(i));
}

void writeValue(QChar writer, int i)
{
    core::SaveSetting(Name, Name, writer + QString::number(i), expectedValue(i));
}

} // namespace testing_support::shared_section
