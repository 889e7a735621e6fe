#include "core/files/IniFile.h"

#include "core/FileAccess.h"
#include "core/files/FileReplacement.h"
#include "core/files/FileStamp.h"
#include "core/files/IniLines.h"
#include "core/Windows1252.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>
#include <memory>
#include <mutex>
#include <utility>

namespace core {

namespace {

// The file as text, remembering how to write it back byte for byte.
struct IniText
{
    static constexpr EncodedText::Encoding Encoding = EncodedText::Encoding::Windows1252;

    EncodedText contents;
    bool exists = false;
    bool unreadable = false; // there is a file, but it could not be read: nothing may be written on it

    static IniText read(const QString &path)
    {
        std::optional<EncodedText> contents = EncodedText::read(path, Encoding);
        if (contents)
            return {std::move(*contents), true, false};
        return {{}, false, !isMissing(openError(path, FileUse::Read))};
    }

    // The file's text as a read of these bytes gives it.
    static IniText of(const QByteArray &bytes) { return {EncodedText::decode(bytes, Encoding), true, false}; }

    QString lineEnding() const
    {
        return contents.text.contains(QLatin1String("\r\n")) || !exists ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
};

// The files this thread has checked against the disk while an IniFile::SameVersion lives, and
// the depth of event loops it was made at.
struct CheckedFiles
{
    bool active = false;
    int loopLevel = 0;
    QSet<QString> paths;

    bool trusts(const QString &path) const { return inForce() && paths.contains(path); }
    void note(const QString &path)
    {
        if (inForce())
            paths.insert(path);
    }

private:
    bool inForce() const { return active && QThread::currentThread()->loopLevel() == loopLevel; }
};

thread_local CheckedFiles checkedFiles;

// The text of each file read or written, kept while its stamp stays the same: the settings
// are read many times per access and change rarely. Other writers are seen by the stamp at
// the next read. The error log is written from a thread of its own: the cache is shared under
// a lock held only around its look-ups, never while a file is read or indexed.
class TextCache
{
public:
    // The text, and the stamp under which the cache keeps it (unset when it does not).
    static std::pair<IniText, std::optional<FileStamp>> load(const QString &path)
    {
        if (checkedFiles.trusts(path)) {
            const std::lock_guard lock(state().mutex);
            const auto cached = state().entries.constFind(path);
            if (cached != state().entries.constEnd())
                return {cached->ini, cached->stamp};
        }
        const QByteArray encodedPath = QFile::encodeName(path);
        const std::optional<FileStamp> stamp = FileStamp::of(encodedPath);
        if (!stamp) {
            forget(path);
            return {IniText::read(path), std::nullopt};
        }
        {
            const std::lock_guard lock(state().mutex);
            const auto cached = state().entries.constFind(path);
            if (cached != state().entries.constEnd() && cached->stamp == *stamp) {
                checkedFiles.note(path);
                return {cached->ini, stamp};
            }
        }
        IniText ini = IniText::read(path);
        // Only a text read from the stamped version of the file keeps the stamp.
        if (ini.exists && FileStamp::of(encodedPath) == stamp) {
            remember(path, {*stamp, ini, {}});
            checkedFiles.note(path);
            return {std::move(ini), stamp};
        }
        forget(path);
        return {std::move(ini), std::nullopt};
    }

    // The file's values as an index, kept with its text while the file stays the same.
    static std::shared_ptr<const ini::Index> index(const QString &path)
    {
        const auto [ini, stamp] = load(path);
        if (const auto known = withEntry(path, stamp, [](Entry &entry) { return entry.index; }))
            return known;
        auto index = std::make_shared<const ini::Index>(ini.contents.text);
        withEntry(path, stamp, [&index](Entry &entry) {
            if (!entry.index)
                entry.index = index;
            return entry.index;
        });
        return index;
    }

    // The bytes written stand for the file while it keeps the stamp they were written with.
    // error, when given, says why a save failed.
    static bool save(const IniText &ini, const QString &path, QString *error)
    {
        const QByteArray bytes = ini.contents.encode();
        FileReplacement file(path);
        const bool saved = file.write(bytes);
        if (saved && file.written())
            remember(path, {*file.written(), IniText::of(bytes), {}});
        else
            forget(path);
        if (!saved && error)
            *error = file.errorString();
        return saved;
    }

    // Read, edit and replace is one step for the writers of this process, so that a setting
    // written on the window's thread and a log line written by the log's thread never undo
    // each other's edit.
    static std::mutex &editLock() { return state().editing; }

private:
    struct Entry
    {
        FileStamp stamp;
        IniText ini;
        std::shared_ptr<const ini::Index> index; // made at the first look-up
    };
    struct State
    {
        std::mutex mutex;
        QHash<QString, Entry> entries;
        std::mutex editing;
    };

    static State &state()
    {
        static State cache;
        return cache;
    }

    // What f makes of the path's entry while it is still the version stamped; null otherwise.
    template<typename F>
    static std::shared_ptr<const ini::Index> withEntry(const QString &path, const std::optional<FileStamp> &stamp, F f)
    {
        if (!stamp)
            return nullptr;
        const std::lock_guard lock(state().mutex);
        const auto cached = state().entries.find(path);
        return cached != state().entries.end() && cached->stamp == *stamp ? f(*cached) : nullptr;
    }

    static void remember(const QString &path, Entry entry)
    {
        const std::lock_guard lock(state().mutex);
        state().entries.insert(path, std::move(entry));
    }

    static void forget(const QString &path)
    {
        const std::lock_guard lock(state().mutex);
        state().entries.remove(path);
    }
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

} // namespace

QString IniFile::oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

IniFile::SameVersion::SameVersion() : m_outermost(!checkedFiles.active)
{
    if (m_outermost)
        checkedFiles = {true, QThread::currentThread()->loopLevel(), {}};
}

IniFile::SameVersion::~SameVersion()
{
    if (m_outermost)
        checkedFiles = {};
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    // Held while the value is read: the cache may drop its own copy meanwhile.
    const auto index = TextCache::index(m_path);
    const std::optional<QStringView> value = index->value(section, key);
    if (!value)
        return std::nullopt;
    return unquoted(*value);
}

QStringList IniFile::keys(const QString &section) const
{
    const IniText ini = TextCache::load(m_path).first;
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

QList<IniFile::Entry> IniFile::entries() const
{
    const IniText ini = TextCache::load(m_path).first;
    QList<Entry> found;
    QSet<QString> sections; // case-folded
    QString section;
    bool repeated = false;
    for (const ini::Line &line : ini::splitLines(ini.contents.text)) {
        if (const auto name = ini::sectionName(line.text)) {
            section = *name;
            repeated = sections.contains(section.toCaseFolded());
            sections.insert(section.toCaseFolded());
        } else if (const auto key = ini::entryName(line.text); key && !key->isEmpty() && !sections.isEmpty()) {
            found.append({section, repeated, *key});
        }
    }
    return found;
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

bool IniFile::unreadable(QString *error) const
{
    if (error)
        *error = QStringLiteral("%1: o arquivo existe, mas não pode ser lido (%2)")
                     .arg(m_path, systemReason(openError(m_path, FileUse::Read)));
    return false;
}

bool IniFile::setValue(const QString &sectionName, const QString &keyName, const QString &text, QString *error) const
{
    const QString section = oneLine(sectionName);
    const QString key = oneLine(keyName);
    const QString value = oneLine(text);
    const std::lock_guard edit(TextCache::editLock());
    IniText ini = TextCache::load(m_path).first;
    if (ini.unreadable)
        return unreadable(error);
    const QString eol = ini.lineEnding();
    const QList<ini::Line> lines = ini::splitLines(ini.contents.text);
    const ini::Place place = ini::locate(lines, section, key);

    if (place.header < 0) {
        if (!ini.contents.text.isEmpty() && !ini.contents.text.endsWith(QLatin1Char('\n')))
            ini.contents.text += eol;
        ini.contents.text += QLatin1Char('[') + section + QLatin1Char(']') + eol + key + QLatin1Char('=') + value + eol;
        return TextCache::save(ini, m_path, error);
    }

    if (place.entry >= 0) {
        const ini::Line &line = lines[place.entry];
        const QString existingKey = line.text.left(line.text.indexOf(QLatin1Char('='))).trimmed().toString();
        ini.contents.text.replace(line.start, line.length, existingKey + QLatin1Char('=') + value);
        return TextCache::save(ini, m_path, error);
    }

    // A new key goes after the section's last non-blank line.
    const ini::Line &after = lines[place.lastNonBlank];
    ini.contents.text.insert(after.start + after.length, eol + key + QLatin1Char('=') + value);
    return TextCache::save(ini, m_path, error);
}

bool IniFile::appendBounded(const QString &sectionName, const QList<StampedValue> &values, qsizetype keep,
                            const MoveOut &moveOut, QString *error) const
{
    const QString section = oneLine(sectionName);
    const std::lock_guard edit(TextCache::editLock());
    IniText ini = TextCache::load(m_path).first;
    if (ini.unreadable)
        return unreadable(error);
    const QString eol = ini.lineEnding();
    const QString &text = ini.contents.text;
    const QList<ini::Line> lines = ini::splitLines(text);
    const ini::Place place = ini::locate(lines, section, {});
    const auto startOf = [&](qsizetype line) { return line < lines.size() ? lines[line].start : text.size(); };

    // The section's lines after its header, the new ones after its last line that is not blank.
    QStringList body;
    QSet<QString> taken; // case-folded keys
    const auto takeLine = [&](qsizetype i) {
        body.append(lines[i].text.toString());
        if (const auto name = ini::entryName(lines[i].text))
            taken.insert(name->toCaseFolded());
    };
    const qsizetype lastFilled = place.header < 0 ? -1 : place.lastNonBlank;
    for (qsizetype i = place.header + 1; place.header >= 0 && i <= lastFilled; ++i)
        takeLine(i);
    for (const StampedValue &stamped : values) {
        const QString stamp = oneLine(stamped.stamp);
        QString key = stamp;
        for (int n = 2; taken.contains(key.toCaseFolded()); ++n)
            key = stamp + QStringLiteral(" #%1").arg(n);
        taken.insert(key.toCaseFolded());
        body.append(key + QLatin1Char('=') + oneLine(stamped.value));
    }
    for (qsizetype i = lastFilled + 1; place.header >= 0 && i < place.end; ++i)
        body.append(lines[i].text.toString());

    // The oldest entries beyond the bound, moved out before they leave the file.
    QList<qsizetype> entries;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (ini::entryName(body[i]))
            entries.append(i);
    }
    if (entries.size() > keep) {
        const QList<qsizetype> oldest = entries.first(entries.size() - keep);
        QStringList moved;
        for (const qsizetype i : oldest)
            moved.append(body[i]);
        if (moveOut(moved)) {
            for (auto i = oldest.crbegin(); i != oldest.crend(); ++i)
                body.removeAt(*i);
        }
    }

    const qsizetype regionStart = place.header < 0 ? text.size() : startOf(place.header + 1);
    QString edited = text.left(regionStart);
    if (!edited.isEmpty() && !edited.endsWith(QLatin1Char('\n')))
        edited += eol;
    if (place.header < 0)
        edited += QLatin1Char('[') + section + QLatin1Char(']') + eol;
    for (const QString &line : std::as_const(body))
        edited += line + eol;
    edited += QStringView(text).mid(place.header < 0 ? text.size() : startOf(place.end));
    ini.contents.text = edited;
    return TextCache::save(ini, m_path, error);
}

} // namespace core
