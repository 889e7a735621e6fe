#include "core/settings/KeyValueStore.h"

#include "core/files/FileReplacement.h"
#include "core/files/IniLines.h"
#include "core/Windows1252.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <optional>

namespace core {

namespace {

using Lookup = KeyValueStore::Lookup;
using Status = KeyValueStore::Status;

constexpr int LockWaitMs = 2000;
constexpr int LockRetryMs = 5;
constexpr auto OwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString NumberPrefix = QStringLiteral("dword:");

Lookup decodeQuoted(QStringView raw)
{
    QString text;
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'"')
            return i == raw.size() - 1 ? Lookup{Status::Found, text} : Lookup{Status::Unreadable, {}};
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar escaped = raw[++i];
            text += escaped == u'n' ? QChar(u'\n') : escaped == u'r' ? QChar(u'\r') : escaped;
        } else {
            text += c;
        }
    }
    return {Status::Unreadable, {}};
}

Lookup decode(QStringView raw)
{
    if (raw.startsWith(u'"'))
        return decodeQuoted(raw);
    if (raw.startsWith(NumberPrefix, Qt::CaseInsensitive)) {
        bool ok = false;
        const uint number = raw.mid(NumberPrefix.size()).trimmed().toUInt(&ok);
        return ok ? Lookup{Status::Found, QString::number(number)} : Lookup{Status::Unreadable, {}};
    }
    return {Status::Found, raw.toString()};
}

QString encode(const QString &text)
{
    QString quoted(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            quoted += QLatin1String("\\\\");
            break;
        case u'"':
            quoted += QLatin1String("\\\"");
            break;
        case u'\n':
            quoted += QLatin1String("\\n");
            break;
        case u'\r':
            quoted += QLatin1String("\\r");
            break;
        default:
            quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

// A name that reads back as itself from a header or an entry line.
bool writableName(const QString &name, QStringView forbidden)
{
    return !name.isEmpty() && name == name.trimmed()
           && std::none_of(name.begin(), name.end(), [forbidden](QChar c) { return forbidden.contains(c); });
}

bool writableEntryName(const QString &name)
{
    return writableName(name, u"=\r\n") && !QStringView(u";#[").contains(name.front());
}

// A file another program wrote in Windows-1252 is read as such and written back so.
std::optional<EncodedText> readText(const QString &path)
{
    return EncodedText::read(path, EncodedText::Encoding::Utf8);
}

// The folder of the store, created for its owner alone when it is missing.
bool ensureFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        return true;
    return QDir().mkpath(folder) && QFile::setPermissions(folder, OwnerReadWrite | QFileDevice::ExeOwner);
}

// Polls often, so a companion that writes in quick succession cannot starve the station; a lock
// file that cannot be made at all is not waited for.
bool acquire(QLockFile &lock)
{
    const QDeadlineTimer deadline(LockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(LockRetryMs);
    }
    return true;
}

// What a write finds at its place: a value other than the one expected, its own entry already
// written, or an edit to make.
enum class Edit { NotExpected, AlreadyThere, Needed };

Edit editAt(const QList<ini::Line> &lines, const ini::Place &place, const QString &entry, const QString *expected)
{
    if (expected) {
        const Lookup current = place.entry >= 0 ? decode(ini::rawValue(lines[place.entry].text)) : Lookup{};
        if ((current.status == Status::Found ? current.value : QString()) != *expected)
            return Edit::NotExpected;
    }
    return place.entry >= 0 && lines[place.entry].text == entry ? Edit::AlreadyThere : Edit::Needed;
}

// Why a write could not take the lock: another program holds it, or the folder takes no new file.
QString lockFailure(const QLockFile &lock, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("%1 está bloqueado por outro programa").arg(path);
    case QLockFile::PermissionError:
        return QStringLiteral("%1 não pode ser gravado: a pasta %2 é somente leitura").arg(path, folder);
    default:
        return QStringLiteral("%1 não pode ser gravado: não foi possível criar o arquivo de bloqueio na pasta %2")
            .arg(path, folder);
    }
}

} // namespace

KeyValueStore::Lookup KeyValueStore::value(const QString &section, const QString &name) const
{
    const std::optional<EncodedText> file = readText(m_path);
    if (!file)
        return {};
    const QList<ini::Line> lines = ini::splitLines(file->text);
    const ini::Place place = ini::locate(lines, section, name);
    if (place.entry < 0)
        return {};
    return decode(ini::rawValue(lines[place.entry].text));
}

QString KeyValueStore::refusedName(const QString &path, const QString &section, const QString &name)
{
    if (writableName(section, u"]\r\n") && writableEntryName(name))
        return {};
    return QStringLiteral("nome impróprio para %1: [%2] %3").arg(path, section, name);
}

bool KeyValueStore::setText(const QString &section, const QString &name, const QString &text)
{
    return write(section, name, text, nullptr);
}

bool KeyValueStore::replaceText(const QString &section, const QString &name, const QString &expected,
                                const QString &text)
{
    return write(section, name, text, &expected);
}

bool KeyValueStore::write(const QString &section, const QString &name, const QString &text, const QString *expected)
{
    m_error.clear();
    if (const QString refused = refusedName(m_path, section, name); !refused.isEmpty())
        return fail(refused);
    if (!ensureFolder(QFileInfo(m_path).absolutePath()))
        return fail(QStringLiteral("não foi possível criar a pasta de %1").arg(m_path));

    const QString entry = name + QLatin1Char('=') + encode(text);
    // A write that changes nothing needs no lock (timers rewrite the same value often): the
    // file is only ever replaced whole, so what was read stands as the outcome at that moment.
    if (const std::optional<EncodedText> seen = readText(m_path)) {
        const QList<ini::Line> lines = ini::splitLines(seen->text);
        const Edit edit = editAt(lines, ini::locate(lines, section, name), entry, expected);
        if (edit != Edit::Needed)
            return edit == Edit::AlreadyThere;
    }

    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!acquire(lock))
        return fail(lockFailure(lock, m_path));

    const std::optional<EncodedText> read = readText(m_path);
    if (!read && QFileInfo::exists(m_path))
        return fail(QStringLiteral("não foi possível ler %1").arg(m_path));
    EncodedText stored = read.value_or(EncodedText{{}, EncodedText::Encoding::Utf8, false});
    QString &contents = stored.text;
    const QString eol = contents.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    if (!contents.isEmpty() && !contents.endsWith(u'\n')) // the file keeps ending with a line break
        contents += eol;

    const QList<ini::Line> lines = ini::splitLines(contents);
    const ini::Place place = ini::locate(lines, section, name);
    const Edit edit = editAt(lines, place, entry, expected);
    if (edit != Edit::Needed)
        return edit == Edit::AlreadyThere;
    if (place.entry >= 0) {
        const ini::Line &line = lines[place.entry];
        contents.replace(line.start, line.length, entry);
    } else if (place.header >= 0) {
        const ini::Line &after = lines[place.lastEntry];
        contents.insert(after.start + after.length, eol + entry);
    } else {
        contents += QLatin1Char('[') + section + QLatin1Char(']') + eol + entry + eol;
    }

    FileReplacement file(m_path);
    file.setPermissions(OwnerReadWrite);
    return file.write(stored.encode()) || fail(file.errorString());
}

bool KeyValueStore::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

} // namespace core
