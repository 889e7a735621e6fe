#include "core/database/JournalFile.h"

#include "core/files/DiskSync.h"
#include "core/log/ErrorLog.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <utility>

namespace core {

namespace {

// Appends bytes: with the system when it returns, so a kill of the program loses none of them.
bool append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

JournalFile::JournalFile(QString path, QString procedure, QString lostText, DiskSync &sync)
    : m_path(std::move(path))
    , m_procedure(std::move(procedure))
    , m_lostText(std::move(lostText))
    , m_sync(sync)
{
}

QList<JournalFile::Waiting> JournalFile::read(const std::function<bool(const QJsonObject &)> &readable)
{
    QList<Waiting> waiting;
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return waiting;
    const QByteArray content = file.readAll();
    m_endsMidLine = !content.isEmpty() && !content.endsWith('\n');
    int unreadable = 0;
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("done"))) {
            const qint64 id = object.value(QStringLiteral("done")).toInteger();
            waiting.removeIf([id](const Waiting &entry) { return entry.id == id; });
        } else if (object.contains(QStringLiteral("id")) && (!readable || readable(object))) {
            const qint64 id = object.value(QStringLiteral("id")).toInteger();
            waiting.append({id, object});
            m_nextId = std::max(m_nextId, id + 1);
        } else {
            ++unreadable;
        }
    }
    if (unreadable > 0)
        logError(m_procedure, QStringLiteral("%1 linha(s) ilegível(is) ignorada(s) em %2").arg(unreadable).arg(m_path));
    removeIfSettled(waiting.isEmpty());
    return waiting;
}

void JournalFile::record(const QJsonObject &object, bool durable)
{
    if (m_path.isEmpty())
        return;
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    if (m_endsMidLine)
        line.prepend('\n');
    const bool created = !QFile::exists(m_path);
    if (!append(m_path, line)) {
        logError(m_procedure, QStringLiteral("Falha na gravação de %1").arg(m_path) + m_lostText);
        return;
    }
    m_endsMidLine = false;
    if (durable)
        m_sync.later(m_path, created);
}

void JournalFile::removeIfSettled(bool nothingWaits)
{
    if (m_path.isEmpty() || !nothingWaits || !QFile::remove(m_path))
        return;
    m_endsMidLine = false;
    m_nextId = 1;
}

} // namespace core
