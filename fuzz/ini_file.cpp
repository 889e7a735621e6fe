// acesso.ini as the station reads and edits it: any file reads without harm, and a written
// value reads back while another value of the file stays as it was. The input's last bytes
// pick what one run does (half the runs read, half write), the rest is the file.
#include "FuzzInput.h"
#include "core/files/IniFile.h"

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Geral");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 || a.toCaseFolded() == b.toCaseFolded();
}

// A write turns control characters into blanks: such a key is written as another one.
bool writtenAsIs(const QString &key)
{
    return std::none_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The value of one of the keys, chosen by the input; none when the section has no keys.
std::optional<std::pair<QString, std::optional<QString>>> someValue(const core::IniFile &ini, const QStringList &keys,
                                                                    uint8_t pick)
{
    if (keys.isEmpty())
        return std::nullopt;
    const QString &key = keys[pick % keys.size()];
    return std::pair{key, ini.value(Section, key)};
}

void check(const fuzz::StoreRun &run, const core::IniFile &ini)
{
    const QStringList keys = ini.keys(Section);
    const auto other = someValue(ini, keys, run.pick);
    if (!run.writes)
        return;

    QString section = Section, key = QStringLiteral("Fuzz key");
    if (run.kind == fuzz::StoreRun::Write::RewriteKey && !keys.isEmpty()
        && writtenAsIs(keys[(run.pick + 1) % keys.size()]))
        key = keys[(run.pick + 1) % keys.size()];
    else if (run.kind == fuzz::StoreRun::Write::AddSection)
        section = QStringLiteral("Fuzz");
    const QString written = QStringLiteral("Fuzz value");
    fuzz::require(ini.setValue(section, key, written), "write");
    fuzz::requireAfterWrite(ini.value(section, key) == written, "written value reads back", run.file, ini.path());
    if (other && (section != Section || !sameName(other->first, key)))
        fuzz::requireAfterWrite(ini.value(Section, other->first) == other->second, "other values unchanged", run.file,
                                ini.path());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::StoreRun run(data, size);
    const core::IniFile ini(fuzz::scratchFile(QStringLiteral("acesso.ini"), run.file));
    check(run, ini);
    // With its file gone, a look-up drops the text the store keeps of it: each run frees what
    // it took, so libFuzzer does not run an input again to look for a leak.
    fuzz::removeFile(ini.path());
    ini.value(Section, {});
    return 0;
}
