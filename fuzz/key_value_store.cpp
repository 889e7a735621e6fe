// The settings area shared with companion programs: any file reads without harm, and a text
// written reads back while the other values stay as they were.
#include "FuzzInput.h"
#include "core/IniLines.h"
#include "core/KeyValueStore.h"
#include "core/Windows1252.h"

// Every read reads the whole file again: a few names show a value changed by the write.
constexpr qsizetype ComparedNames = 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFile(QStringLiteral("settings.ini"), input);
    core::KeyValueStore store(path);
    // The names the file holds, to compare their values before and after a write.
    const QString text = core::EncodedText::decode(input, core::EncodedText::Encoding::Utf8).text;
    QList<std::pair<QString, QString>> names;
    QString section;
    for (const core::ini::Line &line : core::ini::splitLines(text)) {
        if (const auto name = core::ini::sectionName(line.text))
            section = *name;
        else if (const auto entry = core::ini::entryName(line.text); entry && names.size() < ComparedNames)
            names.append({section, *entry});
    }
    QList<core::KeyValueStore::Lookup> before;
    for (const auto &[s, n] : names)
        before.append(store.value(s, n));

    const QString written = QStringLiteral("a \"quoted\"\\ value\r\n");
    fuzz::require(store.setText(QStringLiteral("FUZZ"), QStringLiteral("FUZZ"), written), "write");
    const auto read = store.value(QStringLiteral("FUZZ"), QStringLiteral("FUZZ"));
    fuzz::require(read.status == core::KeyValueStore::Status::Found && read.value == written, "text reads back");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto after = store.value(names[i].first, names[i].second);
        fuzz::require(after.status == before[i].status && after.value == before[i].value, "other values unchanged");
    }
    return 0;
}
