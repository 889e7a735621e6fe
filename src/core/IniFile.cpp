#include "core/IniFile.h"

#include "core/FileReplacement.h"
#include "core/FileStamp.h"
#include "core/IniLines.h"
#include "core/Windows1252.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>

namespace core {

namespace {

// The file as text, remembering how to write it back byte for byte.
struct IniText
{
    static constexpr EncodedText::Encoding Encoding = EncodedText::Encoding::Windows1252;

    EncodedText contents;
    bool exists = false;

    static IniText read(const QString &path)
    {
        std::optional<EncodedText> contents = EncodedText::read(path, Encoding);
        return contents ? IniText{std::move(*contents), true} : IniText{};
    }

    // The file's text as a read of these bytes gives it.
    static IniText of(const QByteArray &bytes) { return {EncodedText::decode(bytes, Encoding), true}; }

    QString lineEnding() const
    {
        return contents.text.contains(QLatin1String("\r\n")) || !exists ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
};

// The text of each file read or written, kept while its stamp stays the same: the settings
// are read many times per access and change rarely. Other writers are seen by the stamp at
// the next read.
class TextCache
{
public:
    static IniText load(const QString &path)
    {
        const QByteArray encodedPath = QFile::encodeName(path);
        const std::optional<FileStamp> stamp = FileStamp::of(encodedPath);
        if (!stamp) {
            forget(path);
            return IniText::read(path);
        }
        const auto cached = entries().constFind(path);
        if (cached != entries().constEnd() && cached->stamp == *stamp)
            return cached->ini;
        IniText ini = IniText::read(path);
        // Only a text read from the stamped version of the file keeps the stamp.
        if (ini.exists && FileStamp::of(encodedPath) == stamp)
            entries().insert(path, {*stamp, ini, {}});
        else
            forget(path);
        return ini;
    }

    // The file's values as an index, kept with its text while the file stays the same.
    static std::shared_ptr<const ini::Index> index(const QString &path)
    {
        const IniText ini = load(path);
        const auto cached = entries().find(path); // the version just loaded, when it was kept
        if (cached != entries().end() && cached->index)
            return cached->index;
        auto index = std::make_shared<const ini::Index>(ini.contents.text);
        if (cached != entries().end())
            cached->index = index;
        return index;
    }

    // The bytes written stand for the file while it keeps the stamp they were written with.
    static bool save(const IniText &ini, const QString &path)
    {
        const QByteArray bytes = ini.contents.encode();
        FileReplacement file(path);
        const bool saved = file.write(bytes);
        if (saved && file.written())
            entries().insert(path, {*file.written(), IniText::of(bytes), {}});
        else
            forget(path);
        return saved;
    }

private:
    struct Entry
    {
        FileStamp stamp;
        IniText ini;
        std::shared_ptr<const ini::Index> index; // made at the first look-up
    };

    static QHash<QString, Entry> &entries()
    {
        static QHash<QString, Entry> cache;
        return cache;
    }

    static void forget(const QString &path) { entries().remove(path); }
};

// The value as the profile service gives it: without surrounding blanks and quotes.
QString unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value.toString();
}

// What is written stays on its one line: control characters (line breaks included) become blanks.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const std::optional<QStringView> value = TextCache::index(m_path)->value(section, key);
    if (!value)
        return std::nullopt;
    return unquoted(*value);
}

QStringList IniFile::keys(const QString &section) const
{
    const IniText ini = TextCache::load(m_path);
    const QList<ini::Line> lines = ini::splitLines(ini.contents.text);
    const ini::Place place = ini::locate(lines, section, {});
    QStringList names;
    QSet<QString> seen; // case-folded
    for (qsizetype i = place.header + 1; place.header >= 0 && i < place.end; ++i) {
        const auto name = ini::entryName(lines[i].text);
        if (!name || name->isEmpty())
            continue;
        const qsizetype known = seen.size();
        seen.insert(name->toCaseFolded());
        if (seen.size() > known)
            names.append(*name);
    }
    return names;
}

QString IniFile::freeKey(const QString &section, const QString &stamp) const
{
    QSet<QString> taken;
    for (const QString &key : keys(section))
        taken.insert(key.toCaseFolded());
    QString key = stamp;
    for (int n = 2; taken.contains(key.toCaseFolded()); ++n)
        key = stamp + QStringLiteral(" #%1").arg(n);
    return key;
}

bool IniFile::setValue(const QString &sectionName, const QString &keyName, const QString &text) const
{
    const QString section = oneLine(sectionName);
    const QString key = oneLine(keyName);
    const QString value = oneLine(text);
    IniText ini = TextCache::load(m_path);
    const QString eol = ini.lineEnding();
    const QList<ini::Line> lines = ini::splitLines(ini.contents.text);
    const ini::Place place = ini::locate(lines, section, key);

    if (place.header < 0) {
        if (!ini.contents.text.isEmpty() && !ini.contents.text.endsWith(QLatin1Char('\n')))
            ini.contents.text += eol;
        ini.contents.text += QLatin1Char('[') + section + QLatin1Char(']') + eol + key + QLatin1Char('=') + value + eol;
        return TextCache::save(ini, m_path);
    }

    if (place.entry >= 0) {
        const ini::Line &line = lines[place.entry];
        const QString existingKey = line.text.left(line.text.indexOf(QLatin1Char('='))).trimmed().toString();
        ini.contents.text.replace(line.start, line.length, existingKey + QLatin1Char('=') + value);
        return TextCache::save(ini, m_path);
    }

    // A new key goes after the section's last non-blank line.
    const ini::Line &after = lines[place.lastNonBlank];
    ini.contents.text.insert(after.start + after.length, eol + key + QLatin1Char('=') + value);
    return TextCache::save(ini, m_path);
}

} // namespace core
