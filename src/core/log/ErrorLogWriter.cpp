#include "core/log/ErrorLogWriter.h"

#include "core/Clock.h"
#include "core/files/FileReplacement.h"
#include "core/files/IniFile.h"
#include "core/files/StationFolder.h"
#include "core/log/ErrorLog.h"
#include "core/log/SectionLog.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace core {

namespace {

// The day of a line "yyyy-MM-dd HH:mm:ss=...", or fallback when its key is of another form.
QString dayOf(const QString &line, const QString &fallback)
{
    const QString day = line.left(10);
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid() ? day : fallback;
}

} // namespace

ErrorLogWriter &ErrorLogWriter::instance()
{
    static ErrorLogWriter writer;
    return writer;
}

ErrorLogWriter::ErrorLogWriter()
{
    // What the thread writes with is made first, so that it outlives the writer at the end.
    FileReplacement::sharedSync();
    IniFile(QString()).keys(QString());
    m_thread = std::thread([this] { run(); });
}

ErrorLogWriter::~ErrorLogWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ErrorLogWriter::add(Line line)
{
    {
        const std::lock_guard lock(m_mutex);
        if (qsizetype(m_waiting.size()) + m_inTry >= MaxWaiting) {
            ++m_dropped;
            m_droppedPath = line.iniPath;
            return;
        }
        m_fresh = m_fresh || !m_refusing.contains(line.iniPath);
        m_waiting.push_back(std::move(line));
    }
    m_changed.notify_all();
}

void ErrorLogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // A try of everything added so far, the lines kept and those a try under way leaves.
    if (!m_waiting.empty() || m_writing) {
        m_tryKept = true;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return qsizetype(m_waiting.size()) == m_kept && !m_writing && !m_tryKept; });
}

bool ErrorLogWriter::flush(std::chrono::milliseconds bound, qsizetype *unwritten)
{
    std::unique_lock lock(m_mutex);
    if (!m_waiting.empty() || m_writing) {
        m_tryKept = true;
        m_changed.notify_all();
    }
    const bool tried = m_changed.wait_for(
        lock, bound, [this] { return qsizetype(m_waiting.size()) == m_kept && !m_writing && !m_tryKept; });
    if (unwritten)
        *unwritten = tried ? 0 : qsizetype(m_waiting.size()) - m_kept + m_inTry;
    return tried;
}

bool ErrorLogWriter::busy()
{
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_waiting.size()) > m_kept || m_writing;
}

QString ErrorLogWriter::olderLinesFile(const QString &iniPath, const QString &date)
{
    return QFileInfo(iniPath).dir().filePath(QStringLiteral("acesso-erros-%1.log").arg(date));
}

QString ErrorLogWriter::leftOverFile(const QString &iniPath)
{
    return QFileInfo(iniPath).dir().filePath(QStringLiteral("acesso-erros-pendentes.jsonl"));
}

bool ErrorLogWriter::keepForNextStart(const std::deque<Line> &lines)
{
    bool kept = true;
    for (const Line &line : lines) {
        QFile file(leftOverFile(line.iniPath));
        const QByteArray record = QJsonDocument(QJsonObject{{QStringLiteral("ini"), line.iniPath},
                                                            {QStringLiteral("stamp"), line.stamp},
                                                            {QStringLiteral("value"), line.value}})
                                      .toJson(QJsonDocument::Compact)
                                  + '\n';
        kept = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(record) == record.size()
               && file.flush() && kept;
    }
    return kept;
}

void ErrorLogWriter::takeLeftOver(const QString &iniPath)
{
    QFile file(leftOverFile(iniPath));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<Line> lines;
    for (const QByteArray &text : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(text).object();
        if (record.value(QStringLiteral("ini")).toString() == iniPath)
            lines.append({iniPath, record.value(QStringLiteral("stamp")).toString(),
                          record.value(QStringLiteral("value")).toString()});
    }
    file.remove();
    if (lines.isEmpty())
        return;
    const QString first = lines.constFirst().stamp;
    const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (Line &line : lines)
        add(std::move(line));
    add({iniPath, stamp,
         QStringLiteral("(0) %1 linhas do log de erros do fim da execução anterior, de %2, gravadas agora :: "
                        "ErrorLogWriter")
             .arg(lines.size())
             .arg(first)});
}

void ErrorLogWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Lines of a file that refused them are tried again after a while, or when flush() asks,
        // or with a line of another file.
        const auto due = [this] { return m_stopping || m_tryKept || m_fresh; };
        if (m_kept > 0)
            m_changed.wait_for(lock, std::chrono::milliseconds(RetryMs), due);
        else
            m_changed.wait(lock, due);
        if (m_waiting.empty()) {
            if (m_stopping)
                return;        // everything is written
            m_tryKept = false; // flush() asked after the try that wrote the last lines
            m_changed.notify_all();
            continue;
        }
        const bool stopping = m_stopping;
        const QList<Line> lines(std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
        m_waiting.clear();
        m_kept = 0;
        m_tryKept = false;
        m_fresh = false;
        m_writing = true;
        m_inTry = lines.size();
        lock.unlock();
        const QList<Line> unwritten = write(lines);
        lock.lock();
        m_waiting.insert(m_waiting.begin(), unwritten.cbegin(), unwritten.cend());
        m_inTry = 0;
        m_kept = unwritten.size();
        // Off the status line before flush() returns.
        if (const QStringList withdrawn = settle(unwritten); !withdrawn.isEmpty()) {
            lock.unlock();
            for (const QString &text : withdrawn)
                withdrawWriteFailure(text);
            lock.lock();
        }
        m_writing = false;
        m_changed.notify_all();
        if (stopping && qsizetype(m_waiting.size()) == m_kept) {
            if (m_kept > 0 && !keepForNextStart(m_waiting))
                qWarning().noquote() << "error log:" << m_kept << "lines lost: no file took them before the end";
            return;
        }
    }
}

QStringList ErrorLogWriter::settle(const QList<Line> &unwritten)
{
    m_refusing.clear();
    for (const Line &line : unwritten)
        m_refusing.insert(line.iniPath);
    if (m_dropped > 0 && !m_refusing.contains(m_droppedPath)) {
        const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        m_waiting.push_back({m_droppedPath, stamp,
                             QStringLiteral("(0) %1 linhas do log de erros descartadas: mais de %2 à espera da "
                                            "gravação :: ErrorLogWriter")
                                 .arg(m_dropped)
                                 .arg(MaxWaiting)});
        m_dropped = 0;
        m_fresh = true;
    }
    QStringList withdrawn;
    for (auto failure = m_failuresShown.begin(); failure != m_failuresShown.end();) {
        if (m_refusing.contains(failure.key())) {
            ++failure;
            continue;
        }
        withdrawn.append(failure.value());
        failure = m_failuresShown.erase(failure);
    }
    return withdrawn;
}

// One edit of each file for the lines that came together, the files in the order of the lines.
QList<ErrorLogWriter::Line> ErrorLogWriter::write(const QList<Line> &lines)
{
    QList<Line> unwritten;
    for (qsizetype first = 0; first < lines.size();) {
        const QString &path = lines[first].iniPath;
        QList<IniFile::StampedValue> values;
        qsizetype next = first;
        for (; next < lines.size() && lines[next].iniPath == path; ++next)
            values.append({lines[next].stamp, lines[next].value});
        const QString today = lines[next - 1].stamp.left(10);
        QString why;
        const bool written = IniFile(path).appendBounded(
            ErrorLogSection, values, MaxKept,
            [&path, &today](const QStringList &oldest) {
                return appendToFiles(oldest,
                                     [&](const QString &line) { return olderLinesFile(path, dayOf(line, today)); });
            },
            &why);
        if (!written) {
            unwritten.append(lines.mid(first, next - first));
            // Said once until the file's lines are written: the first line kept is what the log was to keep.
            if (!m_failuresShown.contains(path)) {
                qWarning().noquote() << "error log: cannot write" << path << "-" << values.size()
                                     << "lines kept for a later try:" << why;
                const QString text =
                    QStringLiteral("Log de erros não gravado (%1): %2").arg(why, values.constFirst().value);
                m_failuresShown.insert(path, text);
                showWriteFailure(text);
            }
        }
        first = next;
    }
    return unwritten;
}

} // namespace core
