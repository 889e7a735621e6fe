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
#include <QJsonParseError>

#include <algorithm>

namespace core {

namespace {

const QString StampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The keys of leftOverFile()'s records: a line {ini, stamp, value}, or the count of the lines an
// end kept after it {ini, kept, stamp}.
const QString IniKey = QStringLiteral("ini");
const QString StampKey = QStringLiteral("stamp");
const QString ValueKey = QStringLiteral("value");
const QString CountKey = QStringLiteral("kept");

// The day of a line "yyyy-MM-dd HH:mm:ss=...", or fallback when its key is of another form.
QString dayOf(const QString &line, const QString &fallback)
{
    const QString day = line.left(10);
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid() ? day : fallback;
}

QByteArray recordLine(const QJsonObject &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

bool isLastLeftOver(const ErrorLogWriter::Line &line)
{
    return line.leftOver == ErrorLogWriter::Line::LeftOver::Last;
}

// What leftOverFile() holds for one "acesso.ini".
struct LeftOverLines
{
    QList<ErrorLogWriter::Line> lines;
    qsizetype lost = 0; // lines an end kept that the file did not take whole
    QStringList lostAt; // when those were kept, as far as the file tells
};

LeftOverLines readLeftOver(const QString &path, const QString &iniPath, const QByteArray &content)
{
    LeftOverLines read;
    // A cut line that no count announced is known only by the time of the file's last change.
    const QString fileTime = QFileInfo(path).lastModified().toString(StampFormat);
    qsizetype expected = 0;
    qsizetype found = 0;
    QString keptAt;
    const auto lose = [&read](qsizetype lines, const QString &at) {
        if (lines <= 0)
            return;
        read.lost += lines;
        if (!read.lostAt.contains(at))
            read.lostAt.append(at);
    };
    const auto endCount = [&] {
        lose(expected - found, keptAt);
        expected = 0;
        found = 0;
    };
    for (const QByteArray &text : content.split('\n')) {
        if (text.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // A line cut short: one of the lines its count announced, or one of its own.
            const bool counted = expected > found;
            endCount();
            if (!counted)
                lose(1, fileTime);
            continue;
        }
        const QJsonObject record = document.object();
        if (record.value(IniKey).toString() != iniPath)
            continue;
        if (record.contains(CountKey)) {
            endCount();
            expected = record.value(CountKey).toInteger();
            keptAt = record.value(StampKey).toString();
            continue;
        }
        read.lines.append({iniPath, record.value(StampKey).toString(), record.value(ValueKey).toString(),
                           ErrorLogWriter::Line::LeftOver::Kept});
        ++found;
    }
    endCount();
    return read;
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
    // By file, in the order of the lines; those taken from the file are in it still.
    QStringList files;
    QHash<QString, QByteArray> records;
    QHash<QString, qsizetype> counts;
    for (const Line &line : lines) {
        if (line.leftOver != Line::LeftOver::No)
            continue;
        if (!records.contains(line.iniPath))
            files.append(line.iniPath);
        records[line.iniPath] += recordLine({{IniKey, line.iniPath}, {StampKey, line.stamp}, {ValueKey, line.value}});
        ++counts[line.iniPath];
    }
    const QString stamp = Clock::now().toString(StampFormat);
    bool kept = true;
    for (const QString &iniPath : files) {
        QByteArray bytes = recordLine({{IniKey, iniPath}, {CountKey, counts.value(iniPath)}, {StampKey, stamp}})
                           + records.value(iniPath);
        QFile file(leftOverFile(iniPath));
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            kept = false;
            continue;
        }
        // A line an earlier end left cut short ends here, so that it takes none of these with it.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
            bytes.prepend('\n');
        kept = file.seek(file.size()) && file.write(bytes) == bytes.size() && kept;
    }
    return kept;
}

void ErrorLogWriter::takeLeftOver(const QString &iniPath)
{
    const QString path = leftOverFile(iniPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const LeftOverLines read = readLeftOver(path, iniPath, file.readAll());
    file.close();
    QList<Line> lines = read.lines;
    const QString stamp = Clock::now().toString(StampFormat);
    if (!lines.isEmpty())
        lines.append({iniPath, stamp,
                      QStringLiteral("(0) %1 linhas do log de erros do fim da execução anterior, de %2, gravadas agora "
                                     ":: ErrorLogWriter")
                          .arg(read.lines.size())
                          .arg(read.lines.constFirst().stamp),
                      Line::LeftOver::Kept});
    if (read.lost > 0)
        lines.append({iniPath, stamp,
                      QStringLiteral("(0) %1 linha(s) do log de erros do fim da execução anterior, de %2, perdida(s): "
                                     "%3 não as recebeu inteiras :: ErrorLogWriter")
                          .arg(read.lost)
                          .arg(read.lostAt.join(QStringLiteral(", ")), path),
                      Line::LeftOver::Kept});
    if (lines.isEmpty()) {
        file.remove(); // nothing of this log in it
        return;
    }
    lines.last().leftOver = Line::LeftOver::Last;
    {
        // Together, so that one edit of the log writes them all; their file holds them meanwhile,
        // so they count against no bound.
        const std::lock_guard lock(m_mutex);
        m_fresh = m_fresh || !m_refusing.contains(iniPath);
        m_waiting.insert(m_waiting.end(), lines.cbegin(), lines.cend());
    }
    m_changed.notify_all();
}

void ErrorLogWriter::removeLeftOver(const QString &iniPath)
{
    QFile file(leftOverFile(iniPath));
    if (file.remove() || !file.exists())
        return;
    // Its lines, in the log now, would be written again by the next start.
    add({iniPath, Clock::now().toString(StampFormat),
         QStringLiteral("(0) Falha ao remover %1, cujas linhas já estão no log: %2 :: ErrorLogWriter")
             .arg(file.fileName(), file.errorString())});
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
        const QString stamp = Clock::now().toString(StampFormat);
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
        if (written && std::any_of(lines.cbegin() + first, lines.cbegin() + next, isLastLeftOver))
            removeLeftOver(path);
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
