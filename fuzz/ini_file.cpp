// acesso.ini as the station reads and edits it: any file reads without harm, and a written
// value reads back while the rest of the file's values stay as they were.
#include "FuzzInput.h"
#include "core/IniFile.h"

// Every read looks at the file's stamp on disk: a few keys show a value changed by the write.
constexpr qsizetype ComparedKeys = 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("acesso.ini"), fuzz::bytes(data, size));
    const core::IniFile ini(path);
    const QString section = QStringLiteral("Geral");
    const QStringList keys = ini.keys(section).mid(0, ComparedKeys);
    QList<std::optional<QString>> before;
    for (const QString &key : keys)
        before.append(ini.value(section, key));

    const QString written = QStringLiteral("Fuzz value");
    fuzz::require(ini.setValue(QStringLiteral("Fuzz"), QStringLiteral("Fuzz key"), written), "write");
    fuzz::require(ini.value(QStringLiteral("Fuzz"), QStringLiteral("Fuzz key")) == written, "written value reads back");
    for (qsizetype i = 0; i < keys.size(); ++i)
        fuzz::require(ini.value(section, keys[i]) == before[i], "other values unchanged");
    return 0;
}
