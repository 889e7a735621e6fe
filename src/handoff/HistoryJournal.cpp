#include "handoff/HistoryJournal.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace handoff {

namespace {

const QString Procedure = QStringLiteral("GravaHistorico");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// A null text (Null in the database) stays null across the file.
QJsonValue textValue(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString textOf(const QJsonValue &value)
{
    return value.isNull() ? QString() : value.toString();
}

QJsonObject rowRecord(qint64 id, const core::HistoryRow &row)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("usuario"), textValue(row.usuario)},
            {QStringLiteral("aluno"), textValue(row.aluno)},
            {QStringLiteral("personal"), textValue(row.personal)},
            {QStringLiteral("data"), row.moment.date().toString(DateFormat)},
            {QStringLiteral("hora"), row.moment.time().toString(TimeFormat)},
            {QStringLiteral("acao"), textValue(row.acao)}};
}

core::HistoryRow rowOf(const QJsonObject &record)
{
    return {textOf(record.value(QStringLiteral("usuario"))), textOf(record.value(QStringLiteral("aluno"))),
            textOf(record.value(QStringLiteral("personal"))),
            QDateTime(QDate::fromString(record.value(QStringLiteral("data")).toString(), DateFormat),
                      QTime::fromString(record.value(QStringLiteral("hora")).toString(), TimeFormat)),
            textOf(record.value(QStringLiteral("acao")))};
}

// Makes a newly created file's name durable as well as its bytes.
void syncFolder(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

// Appends bytes; durable: waits until they are on the disk.
bool append(const QString &path, const QByteArray &bytes, bool durable)
{
    const bool created = !QFile::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    bool written = file.write(bytes) == bytes.size() && file.flush();
    if (durable) {
        written = written && ::fsync(file.handle()) == 0;
        if (created)
            syncFolder(QFileInfo(path).absolutePath());
    }
    return written;
}

} // namespace

HistoryJournal::HistoryJournal(const QString &folder)
    : m_path(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName()))
{
    read();
}

QString HistoryJournal::fileName()
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("historico-pendente-%1.jsonl").arg(host.isEmpty() ? QStringLiteral("estacao") : host);
}

void HistoryJournal::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    m_endsMidLine = !content.isEmpty() && !content.endsWith('\n');
    int unreadable = 0;
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.contains(QStringLiteral("id"))) {
            const qint64 id = record.value(QStringLiteral("id")).toInteger();
            m_entries.append({id, rowOf(record), false, true});
            m_nextId = std::max(m_nextId, id + 1);
        } else if (record.contains(QStringLiteral("done"))) {
            const qint64 id = record.value(QStringLiteral("done")).toInteger();
            m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
        } else {
            ++unreadable;
        }
    }
    if (unreadable > 0)
        core::logError(Procedure,
                       QStringLiteral("%1 linha(s) ilegível(is) ignorada(s) em %2").arg(unreadable).arg(m_path));
}

void HistoryJournal::record(const QJsonObject &record, bool durable)
{
    if (m_path.isEmpty())
        return;
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    if (m_endsMidLine)
        line.prepend('\n');
    if (append(m_path, line, durable))
        m_endsMidLine = false;
    else
        core::logError(Procedure, QStringLiteral("Falha na gravação de %1").arg(m_path));
}

qint64 HistoryJournal::add(const core::HistoryRow &row, bool held)
{
    const qint64 id = m_nextId++;
    record(rowRecord(id, row), true);
    m_entries.append({id, row, held, false});
    return id;
}

void HistoryJournal::release(qint64 id)
{
    for (Entry &entry : m_entries) {
        if (entry.id == id)
            entry.held = false;
    }
}

bool HistoryJournal::hasDue() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return !entry.held; });
}

void HistoryJournal::writeDue()
{
    const bool committed = !core::sql::inTransaction(core::Database::connection());
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->held) {
            ++entry;
            continue;
        }
        if (entry->maybeWritten)
            core::HistoryAppend::appendUnlessPresent(entry->row);
        else
            core::HistoryAppend::append(entry->row);
        if (!committed) {
            entry->maybeWritten = true;
            ++entry;
            continue;
        }
        // Not waited for: a "done" lost with the machine only makes the next run look the row up.
        record({{QStringLiteral("done"), entry->id}}, false);
        entry = m_entries.erase(entry);
    }
    if (m_entries.isEmpty() && QFile::remove(m_path)) {
        m_endsMidLine = false;
        m_nextId = 1;
    }
}

} // namespace handoff
