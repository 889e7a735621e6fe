#include "core/IniFile.h"

#include "core/FileReplacement.h"
#include "core/IniLines.h"
#include "core/Windows1252.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>

#include <sys/stat.h>

namespace core {

namespace {

// The file as text, remembering how to write it back byte for byte.
struct IniText
{
    EncodedText contents;
    bool exists = false;

    static IniText read(const QString &path)
    {
        IniText ini;
        std::optional<EncodedText> contents = EncodedText::read(path, EncodedText::Encoding::Windows1252);
        if (!contents)
            return ini;
        ini.exists = true;
        ini.contents = std::move(*contents);
        return ini;
    }

    bool save(const QString &path) const { return FileReplacement(path).write(contents.encode()); }

    QString lineEnding() const
    {
        return contents.text.contains(QLatin1String("\r\n")) || !exists ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
};

// What tells one version of a file from another: a replacement of the whole file makes a new
// inode, an edit in place moves the modification time or the size.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static std::optional<FileStamp> of(const QString &path)
    {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }

    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The text of each file read, kept while its stamp stays the same: the settings are read
// many times per access and change rarely. Writes of this process drop the file's text;
// other writers are seen by the stamp at the next read.
class TextCache
{
public:
    static IniText load(const QString &path)
    {
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        if (!stamp) {
            forget(path);
            return IniText::read(path);
        }
        const auto cached = entries().constFind(path);
        if (cached != entries().constEnd() && cached->stamp == *stamp)
            return cached->ini;
        IniText ini = IniText::read(path);
        // Only a text read from the stamped version of the file keeps the stamp.
        if (ini.exists && FileStamp::of(path) == stamp)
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

    static bool save(const IniText &ini, const QString &path)
    {
        const bool saved = ini.save(path);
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
