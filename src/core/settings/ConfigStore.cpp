#include "core/settings/ConfigStore.h"

#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"

namespace core {

namespace {

constexpr qsizetype MaxValueLength = 399;

QString iniPath(const QString &file)
{
    return file.isEmpty() ? programFile(QStringLiteral("acesso.ini")) : localPath(file);
}

} // namespace

QString LeIni(const QString &section, const QString &key, const QString &file, bool keepCase)
{
    QString value = IniFile(iniPath(file)).value(section, key).value_or(QString()).left(MaxValueLength);
    value.replace(QStringLiteral("{app.path}"), programFolder());
    value.replace(QStringLiteral("{APP.PATH}"), programFolder());
    return keepCase ? value : value.toUpper();
}

void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file)
{
    QString why;
    if (IniFile(iniPath(file)).setValue(section, key, value, &why))
        return;
    const QString text = QStringLiteral("A chave \"%1\" da seção \"%2\" não foi gravada: %3").arg(key, section, why);
    showWriteFailure(text);
    logError(QStringLiteral("GravaIni"), text);
}

} // namespace core
