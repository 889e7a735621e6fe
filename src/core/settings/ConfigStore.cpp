#include "core/settings/ConfigStore.h"

#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/UnsavedSettings.h"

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
    const QString path = iniPath(file);
    // A value that could not be written holds until it is.
    std::optional<QString> held = UnsavedSettings::instance().value(path, section, key);
    QString value = (held ? *held : IniFile(path).value(section, key).value_or(QString())).left(MaxValueLength);
    value.replace(QStringLiteral("{app.path}"), programFolder());
    value.replace(QStringLiteral("{APP.PATH}"), programFolder());
    return keepCase ? value : value.toUpper();
}

void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file)
{
    const QString path = iniPath(file);
    UnsavedSettings &unsaved = UnsavedSettings::instance();
    QString why;
    if (IniFile(path).setValue(section, key, value, &why)) {
        unsaved.forget(path, section, key);
        return;
    }
    const QString text = QStringLiteral("A chave \"%1\" da seção \"%2\" não foi gravada: %3").arg(key, section, why);
    unsaved.hold(path, section, key, IniFile::oneLine(value).trimmed(), text);
    showWriteFailure(text);
    logError(QStringLiteral("GravaIni"), text);
}

void writeUnsavedSettings()
{
    UnsavedSettings::instance().writeHeld();
}

void endUnsavedSettings()
{
    for (const QString &key : UnsavedSettings::instance().writeHeld())
        logError(QStringLiteral("GravaIni"), QStringLiteral("A chave \"%1\" não foi gravada até o fim do programa; "
                                                            "o valor pretendido não está no arquivo")
                                                 .arg(key));
}

} // namespace core
