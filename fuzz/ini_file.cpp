// acesso.ini as the station reads and edits it: any file reads without harm, and a written
// value reads back while another value of the file stays as it was. The input's last bytes
// pick what one run does (half the runs read, half write), the rest is the file.
#include "FuzzInput.h"
#include "core/IniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

enum class Write { RewriteKey, AddKey, AddSection, kMaxValue = AddSection };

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool writes = input.ConsumeBool();
    const auto kind = input.ConsumeEnum<Write>();
    const auto pick = input.ConsumeIntegral<uint8_t>();
    const std::vector<char> bytes = input.ConsumeRemainingBytes<char>();
    const QByteArray file(bytes.data(), qsizetype(bytes.size()));
    const QString path = fuzz::scratchFile(QStringLiteral("acesso.ini"), file);
    const core::IniFile ini(path);
    const QStringList keys = ini.keys(Section);
    const auto other = someValue(ini, keys, pick);
    if (!writes)
        return 0;

    QString section = Section, key = QStringLiteral("Fuzz key");
    if (kind == Write::RewriteKey && !keys.isEmpty() && writtenAsIs(keys[(pick + 1) % keys.size()]))
        key = keys[(pick + 1) % keys.size()];
    else if (kind == Write::AddSection)
        section = QStringLiteral("Fuzz");
    const QString written = QStringLiteral("Fuzz value");
    fuzz::require(ini.setValue(section, key, written), "write");
    fuzz::requireAfterWrite(ini.value(section, key) == written, "written value reads back", file, path);
    if (other && (section != Section || !sameName(other->first, key)))
        fuzz::requireAfterWrite(ini.value(Section, other->first) == other->second, "other values unchanged", file,
                                path);
    return 0;
}
