/*
 * Reads and writes INI keys for the station: a read prefers a value that UnsavedSettings still
 * holds over the file's, and a write is recorded there at once and queued to the settings writer's
 * thread, so reads see it before the file does. A write the file refuses is held, shown and
 * logged, and tried again by writeUnsavedSettings; at the end, endUnsavedSettings makes a last try
 * and logs each key still unwritten or under way.
 */
#include "core/settings/ConfigStore.h"

#include "core/ProgramExit.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingsWriter.h"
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
    // The 399 limit cuts a held value too; the markers are replaced after the cut, so the result
    // can be longer than 399 characters.
    QString value = (held ? *held : IniFile(path).value(section, key).value_or(QString())).left(MaxValueLength);
    value.replace(QStringLiteral("{app.path}"), programFolder());
    value.replace(QStringLiteral("{APP.PATH}"), programFolder());
    return keepCase ? value : value.toUpper();
}

void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file)
{
    const QString path = iniPath(file);
    // The value is recorded trimmed and on one line, while the file write below gets it as given;
    // write names this request in the calls made on the writer's thread.
    const std::uint64_t write = UnsavedSettings::instance().ask(UnsavedSettings::Kind::Ini, path, section, key,
                                                                IniFile::oneLine(value).trimmed());
    // Everything is captured by copy, since the lambda runs later on the writer's thread.
    SettingsWriter::instance().add([=] {
        UnsavedSettings &unsaved = UnsavedSettings::instance();
        unsaved.begin(path, section, key, write);
        QString why;
        if (IniFile(path).setValue(section, key, value, &why)) {
            unsaved.settle(path, section, key, write);
            return;
        }
        const QString text =
            QStringLiteral("A chave \"%1\" da seção \"%2\" não foi gravada: %3").arg(key, section, why);
        unsaved.refuse(path, section, key, write, text);
        showWriteFailure(text);
        logError(QStringLiteral("GravaIni"), text);
    });
}

void writeUnsavedSettings()
{
    SettingsWriter::instance().add([] { UnsavedSettings::instance().writeHeld(); });
}

bool flushSettings(std::chrono::milliseconds bound)
{
    return SettingsWriter::instance().flush(bound);
}

void endUnsavedSettings(std::chrono::milliseconds bound)
{
    writeUnsavedSettings();
    // The wait closeWait returns is also the one the under-way message reports, in seconds: 5000
    // ms reads "5".
    const std::chrono::milliseconds wait = closeWait(bound);
    SettingsWriter::instance().close(wait);
    const UnsavedSettings::Keys left = UnsavedSettings::instance().keys();
    // Each key left in either list gets its own error-log line.
    for (const QString &key : left.notInFile)
        logError(QStringLiteral("GravaIni"), QStringLiteral("A chave \"%1\" não foi gravada até o fim do programa; "
                                                            "o valor pretendido não está no arquivo")
                                                 .arg(key));
    for (const QString &key : left.underWay)
        logError(QStringLiteral("GravaIni"),
                 QStringLiteral("A chave \"%1\" estava em gravação no fim do programa, sem resposta do disco em %2 s; "
                                "o arquivo pode ter o valor pretendido ou o anterior")
                     .arg(key)
                     .arg(QString::number(wait.count() / 1000.0)));
}

} // namespace core
