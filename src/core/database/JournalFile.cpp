/*
 * Keeps an on-disk journal with one JSON object per line: entry lines carry an id, later lines
 * mark an id as sent or done, and read() replays the file into the entries still waiting. record()
 * appends a line and keeps it in memory when the disk refuses it, so appendRefused() can try
 * again. Durable records ask DiskSync to flush the file later. When nothing waits, the file is
 * emptied and marked settled, and a settled journal asks DiskSync to remove the file at its end;
 * any later append clears that mark.
 */
#include "core/database/JournalFile.h"

#include "core/FileAccess.h"
#include "core/ProgramExit.h"
#include "core/files/DiskSync.h"
#include "core/log/ErrorLog.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <utility>

#include <unistd.h>

namespace core {

namespace {

enum class Appended {
    Whole,  // with the system: a kill of the program loses none of it
    None,   // the file is as it was
    Partly, // a part may be at the file's end, half a line
};

// Appends bytes whole or not at all: what a refused write left at the end is cut back off.
Appended append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A file that cannot be opened received nothing, so None.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Appended::None;
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size())
        return Appended::Whole;
    // A short or failed write is cut back to the old size; only if that also fails can a half line
    // remain.
    return file.resize(before) ? Appended::None : Appended::Partly;
}

} // namespace

JournalFile::JournalFile(QString path, QString procedure, QString lostText, DiskSync &sync)
    : m_path(std::move(path))
    , m_procedure(std::move(procedure))
    , m_lostText(std::move(lostText))
    , m_sync(sync)
{
}

// The settled mark is taken from other, so only the moved-to object removes the file at its end.
JournalFile::JournalFile(JournalFile &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_procedure(std::move(other.m_procedure))
    , m_lostText(std::move(other.m_lostText))
    , m_sync(other.m_sync)
    , m_nextId(other.m_nextId)
    , m_endsMidLine(other.m_endsMidLine)
    , m_unwritten(std::move(other.m_unwritten))
    , m_unwrittenDurable(other.m_unwrittenDurable)
    , m_settled(std::exchange(other.m_settled, false))
{
}

JournalFile::~JournalFile()
{
    // Only a journal left settled removes its file; the removal is left to DiskSync, and a failure
    // is only logged.
    if (!m_settled)
        return;
    m_sync.removeLater(m_path, [procedure = m_procedure, path = m_path](const QString &reason) {
        logError(procedure, QStringLiteral("Falha ao remover %1: %2").arg(path, reason));
    });
}

QList<JournalFile::Waiting> JournalFile::read(const std::function<bool(const QJsonObject &)> &readable)
{
    QList<Waiting> waiting;
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return waiting;
    const QByteArray content = file.readAll();
    // A last line with no newline marks the file as ending mid-line, so the next append starts on
    // a fresh line instead of joining it.
    m_endsMidLine = !content.isEmpty() && !content.endsWith('\n');
    int unreadable = 0;
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Lines apply in file order: done drops the entries with that id, sent flags them, and an
        // id line adds an entry; a done or sent line that comes before its entry has no effect.
        if (object.contains(QStringLiteral("done"))) {
            const qint64 id = object.value(QStringLiteral("done")).toInteger();
            waiting.removeIf([id](const Waiting &entry) { return entry.id == id; });
        } else if (object.contains(QStringLiteral("sent"))) {
            const qint64 id = object.value(QStringLiteral("sent")).toInteger();
            for (Waiting &entry : waiting)
                entry.sent = entry.sent || entry.id == id;
        } else if (object.contains(QStringLiteral("id")) && (!readable || readable(object))) {
            const qint64 id = object.value(QStringLiteral("id")).toInteger();
            waiting.append({id, object, false});
            // m_nextId ends one above the highest id read: ids 3 and 7 leave it at 8 unless it was
            // already higher.
            m_nextId = std::max(m_nextId, id + 1);
        } else {
            ++unreadable;
        }
    }
    if (unreadable > 0)
        logError(m_procedure, QStringLiteral("%1 linha(s) ilegível(is) ignorada(s) em %2").arg(unreadable).arg(m_path));
    // With nothing waiting, the file is emptied now and marked settled.
    removeIfSettled(waiting.isEmpty());
    return waiting;
}

bool JournalFile::record(const QJsonObject &object, bool durable)
{
    if (m_path.isEmpty())
        return true;
    // The record joins the pending bytes first, so it queues behind any earlier refused lines and
    // all of them go in one append.
    m_unwritten += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    m_unwrittenDurable = m_unwrittenDurable || durable;
    if (appendUnwritten())
        return true;
    logError(m_procedure, QStringLiteral("Falha na gravação de %1").arg(m_path) + m_lostText);
    return false;
}

bool JournalFile::appendRefused()
{
    if (m_unwritten.isEmpty())
        return true;
    // Its refusal was logged when the record came; a retry that fails again says nothing more.
    const qsizetype lines = m_unwritten.count('\n');
    if (!appendUnwritten())
        return false;
    logError(m_procedure,
             QStringLiteral("%1 linha(s) que o disco recusou gravada(s) agora em %2").arg(lines).arg(m_path));
    return true;
}

bool JournalFile::appendUnwritten()
{
    m_settled = false;
    m_sync.keep(m_path); // a removal still waiting (another object's, at its end) is called off
    // Whether the file exists decides two things: a new file cannot end mid-line, and DiskSync is
    // told it was created.
    const bool created = !QFile::exists(m_path);
    m_endsMidLine = m_endsMidLine && !created;
    QByteArray lines = m_unwritten;
    // A newline goes first after a cut line, so the half line stays on its own and the new record
    // starts clean.
    if (m_endsMidLine)
        lines.prepend('\n');
    const Appended appended = append(m_path, lines);
    if (appended != Appended::Whole) {
        // A partial append leaves a half line at the end, so the next try must start with a
        // newline.
        m_endsMidLine = m_endsMidLine || appended == Appended::Partly;
        return false;
    }
    m_unwritten.clear();
    m_endsMidLine = false;
    // A flush is asked for only when some pending record wanted durability, and the flag is reset
    // for the next batch.
    if (std::exchange(m_unwrittenDurable, false))
        m_sync.later(m_path, created);
    return true;
}

void JournalFile::removeIfSettled(bool nothingWaits)
{
    // With no path, or with entries still waiting, the file is left alone.
    if (m_path.isEmpty() || !nothingWaits)
        return;
    m_unwritten.clear();
    m_unwrittenDurable = false;
    // The mark is set before the truncate, so the file is removed at the end even if emptying it
    // fails; a missing file is not logged.
    m_settled = true;
    // Emptied in place: a power cut that undoes it leaves settled records, which wait for nothing.
    if (::truncate(QFile::encodeName(m_path).constData(), 0) == 0)
        m_endsMidLine = false;
    else if (errno != ENOENT)
        logError(m_procedure, QStringLiteral("Falha ao esvaziar %1: %2").arg(m_path, systemReason(errno)));
}

void endJournalSync(DiskSync &sync, const QString &procedure, const QString &what, std::chrono::milliseconds bound)
{
    // closeWait derives the wait from bound. Whatever DiskSync has not finished within it is
    // logged by name, with the wait shown in seconds: 2500 ms shows as 2.5.
    const std::chrono::milliseconds wait = closeWait(bound);
    const QStringList unfinished = sync.end(wait, what);
    if (unfinished.isEmpty())
        return;
    logError(procedure, QStringLiteral("Sem resposta do disco em %1 s no fim do programa; não chegou ao disco: %2. "
                                       "O que foi escrito está com o sistema; uma queda de energia pode perdê-lo")
                            .arg(QString::number(wait.count() / 1000.0), unfinished.join(QStringLiteral("; "))));
}

} // namespace core
