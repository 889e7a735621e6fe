#include "core/log/ErrorLogWriter.h"

#include "core/files/StationFolder.h"
#include "core/log/ErrorLog.h"
#include "core/files/FileReplacement.h"
#include "core/files/IniFile.h"
#include "core/log/SectionLog.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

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
        if (qsizetype(m_waiting.size()) >= MaxWaiting) {
            ++m_dropped;
            return;
        }
        if (m_dropped > 0) {
            m_waiting.push_back({line.iniPath, line.stamp,
                                 QStringLiteral("(0) %1 linhas do log de erros descartadas: gravação atrasada :: "
                                                "ErrorLogWriter")
                                     .arg(m_dropped)});
            m_dropped = 0;
        }
        m_waiting.push_back(std::move(line));
    }
    m_changed.notify_all();
}

void ErrorLogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
}

QString ErrorLogWriter::olderLinesFile(const QString &iniPath, const QString &date)
{
    return QFileInfo(iniPath).dir().filePath(QStringLiteral("acesso-erros-%1.log").arg(date));
}

void ErrorLogWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // stopping, and everything is written
        const QList<Line> lines(std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
        m_waiting.clear();
        m_writing = true;
        lock.unlock();
        write(lines);
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

// One edit of each file for the lines that came together, the files in the order of the lines.
void ErrorLogWriter::write(const QList<Line> &lines)
{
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
            qWarning().noquote() << "error log: cannot write" << path << "-" << values.size() << "lines lost:" << why;
            // The last line lost is what the status line names: it is what the log was to keep.
            showWriteFailure(QStringLiteral("Log de erros não gravado (%1): %2").arg(why, values.constLast().value));
        }
        first = next;
    }
}

} // namespace core
