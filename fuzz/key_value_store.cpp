// The settings area shared with companion programs: any file reads without harm, and a text
// written reads back while another value of the file stays as it was. The input's last bytes
// pick what one run does (half the runs read, half write), the rest is the file.
#include "FuzzInput.h"
#include "core/files/IniLines.h"
#include "core/settings/KeyValueStore.h"
#include "core/Windows1252.h"

#include <algorithm>

namespace {

struct Name
{
    QString section;
    QString name;

    bool operator==(const Name &other) const
    {
        return section.compare(other.section, Qt::CaseInsensitive) == 0
               && name.compare(other.name, Qt::CaseInsensitive) == 0;
    }
};

// The names the file holds, as its lines show them.
QList<Name> namesIn(const QByteArray &file)
{
    const QString text = core::EncodedText::decode(file, core::EncodedText::Encoding::Utf8).text;
    QList<Name> names;
    QString section;
    for (const core::ini::Line &line : core::ini::splitLines(text)) {
        if (const auto header = core::ini::sectionName(line.text))
            section = *header;
        else if (const auto entry = core::ini::entryName(line.text))
            names.append({section, *entry});
    }
    return names;
}

// A name the store accepts for a write (it refuses names that would not read back).
bool writable(const QString &name)
{
    return !name.isEmpty() && name == name.trimmed() && !QStringView(u";#[").contains(name.front())
           && std::none_of(name.begin(), name.end(), [](QChar c) { return QStringView(u"=]\r\n").contains(c); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::StoreRun run(data, size);
    core::KeyValueStore store(fuzz::scratchFile(QStringLiteral("settings.ini"), run.file));
    const QList<Name> names = namesIn(run.file);
    const std::optional<Name> other = names.isEmpty() ? std::nullopt : std::optional(names[run.pick % names.size()]);
    const auto before = other ? store.value(other->section, other->name) : core::KeyValueStore::Lookup{};
    if (!run.writes)
        return 0;

    Name written{QStringLiteral("FUZZ"), QStringLiteral("FUZZ")};
    if (run.kind == fuzz::StoreRun::Write::RewriteKey && !names.isEmpty())
        written = names[(run.pick + 1) % names.size()];
    else if (run.kind == fuzz::StoreRun::Write::AddKey && !names.isEmpty())
        written.section = names[(run.pick + 1) % names.size()].section;
    if (!writable(written.section) || !writable(written.name))
        written = {QStringLiteral("FUZZ"), QStringLiteral("FUZZ")};

    const QString text = QStringLiteral("a \"quoted\"\\ value\r\n");
    fuzz::require(store.setText(written.section, written.name, text), "write");
    const auto read = store.value(written.section, written.name);
    fuzz::requireAfterWrite(read.status == core::KeyValueStore::Status::Found && read.value == text, "text reads back",
                            run.file, store.path());
    if (other && !(*other == written)) {
        const auto after = store.value(other->section, other->name);
        fuzz::requireAfterWrite(after.status == before.status && after.value == before.value, "other values unchanged",
                                run.file, store.path());
    }
    return 0;
}
