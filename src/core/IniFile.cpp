#include "core/IniFile.h"

#include "core/Windows1252.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace core {

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

// The file as text, remembering how to write it back byte for byte.
struct IniText
{
    QString text;
    bool utf8 = false;
    bool bom = false;
    bool exists = false;

    static IniText read(const QString &path)
    {
        IniText ini;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return ini;
        ini.exists = true;
        QByteArray bytes = file.readAll();
        if (bytes.startsWith(utf8Bom)) {
            ini.bom = true;
            bytes.remove(0, utf8Bom.size());
        }
        ini.utf8 = ini.bom || looksLikeUtf8(bytes);
        ini.text = ini.utf8 ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
        return ini;
    }

    bool save(const QString &path) const
    {
        QByteArray bytes = utf8 ? text.toUtf8() : toWindows1252(text);
        if (bom)
            bytes.prepend(utf8Bom);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(bytes);
        return file.commit();
    }

    QString lineEnding() const { return text.contains(QLatin1String("\r\n")) || !exists ? QStringLiteral("\r\n") : QStringLiteral("\n"); }
};

// What tells one version of a file from another: a write through QSaveFile makes a new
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
            entries().insert(path, {*stamp, ini});
        else
            forget(path);
        return ini;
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
    };

    static QHash<QString, Entry> &entries()
    {
        static QHash<QString, Entry> cache;
        return cache;
    }

    static void forget(const QString &path) { entries().remove(path); }
};

// One line of the file with its position, so a write can replace exactly that line.
struct Line
{
    qsizetype start;
    qsizetype length;  // without the line ending
    QStringView text;
};

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        if (length > 0 && text.at(start + length - 1) == QLatin1Char('\r'))
            --length;
        lines.append({start, length, QStringView(text).mid(start, length)});
        start = next;
    }
    return lines;
}

std::optional<QString> sectionName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
}

std::optional<QString> keyName(QStringView line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    return line.left(equals).trimmed().toString();
}

QString valueOf(QStringView line)
{
    QStringView value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value.toString();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section lives in the lines: its header and the lines up to the next header.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;  // index of the first line after the section
};

SectionRange findSection(const QList<Line> &lines, const QString &section)
{
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].text);
        if (!name)
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = lines.size();
    return range;
}

qsizetype findKey(const QList<Line> &lines, const SectionRange &range, const QString &key)
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto name = keyName(lines[i].text);
        if (name && sameName(*name, key))
            return i;
    }
    return -1;
}

} // namespace

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const IniText ini = TextCache::load(m_path);
    const QList<Line> lines = splitLines(ini.text);
    const SectionRange range = findSection(lines, section);
    if (range.header < 0)
        return std::nullopt;
    const qsizetype index = findKey(lines, range, key);
    if (index < 0)
        return std::nullopt;
    return valueOf(lines[index].text);
}

QStringList IniFile::keys(const QString &section) const
{
    const IniText ini = TextCache::load(m_path);
    const QList<Line> lines = splitLines(ini.text);
    const SectionRange range = findSection(lines, section);
    QStringList names;
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const auto name = keyName(lines[i].text);
        if (name && !name->isEmpty() && !names.contains(*name, Qt::CaseInsensitive))
            names.append(*name);
    }
    return names;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value) const
{
    IniText ini = TextCache::load(m_path);
    const QString eol = ini.lineEnding();
    const QList<Line> lines = splitLines(ini.text);
    const SectionRange range = findSection(lines, section);

    if (range.header < 0) {
        if (!ini.text.isEmpty() && !ini.text.endsWith(QLatin1Char('\n')))
            ini.text += eol;
        ini.text += QLatin1Char('[') + section + QLatin1Char(']') + eol + key + QLatin1Char('=') + value + eol;
        return TextCache::save(ini, m_path);
    }

    const qsizetype index = findKey(lines, range, key);
    if (index >= 0) {
        const Line &line = lines[index];
        const QString existingKey = line.text.left(line.text.indexOf(QLatin1Char('='))).trimmed().toString();
        ini.text.replace(line.start, line.length, existingKey + QLatin1Char('=') + value);
        return TextCache::save(ini, m_path);
    }

    // A new key goes after the section's last non-blank line.
    qsizetype last = range.header;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (!lines[i].text.trimmed().isEmpty())
            last = i;
    }
    const Line &after = lines[last];
    const qsizetype insertAt = after.start + after.length;
    const QString newLine = eol + key + QLatin1Char('=') + value;
    ini.text.insert(insertAt, newLine);
    return TextCache::save(ini, m_path);
}

} // namespace core
