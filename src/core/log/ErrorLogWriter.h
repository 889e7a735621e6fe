#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace core {

// Writes the error log's lines into the section "Log de erros" of their "acesso.ini" on a
// thread of its own, in the order they came, so that a line never waits for the disk on the
// caller's thread. The section keeps the newest MaxKept lines; older ones move to
// "acesso-erros-YYYY-MM-DD.log" beside the file, by the date of their key. Lines a file would not
// take (a full disk, a size limit) are kept, in order, and tried again every RetryMs (and at
// flush()) until it takes them; the failure shown on the status line is then withdrawn. Lines
// waiting beyond MaxWaiting, kept ones included, are dropped and counted; the count is logged
// after the lines written next. Lines no file took before the end are kept beside their file
// (leftOverFile()), for the next start to write (takeLeftOver()); that file goes only once they
// are in the log, and the lines it did not take whole are counted there.
class ErrorLogWriter
{
public:
    static constexpr qsizetype MaxKept = 5000;
    static constexpr qsizetype MaxWaiting = 10000;
    static constexpr int RetryMs = 2000;

    struct Line
    {
        QString iniPath;
        QString stamp; // "yyyy-MM-dd HH:mm:ss"
        QString value;
        // A line of leftOverFile(), which keeps it until it is written; the file goes once the
        // last of its lines is.
        enum class LeftOver { No, Kept, Last } leftOver = LeftOver::No;
    };

    // The one writer of the process; what it still holds is written before the program ends.
    static ErrorLogWriter &instance();

    ErrorLogWriter();
    ~ErrorLogWriter();
    ErrorLogWriter(const ErrorLogWriter &) = delete;
    ErrorLogWriter &operator=(const ErrorLogWriter &) = delete;

    // Returns at once.
    void add(Line line);
    // Returns once every line added before has been tried: it is in its file, or kept for a
    // later try when the file would not take it.
    void flush();
    // The same for at most bound; false, with the count of lines neither written nor kept in
    // unwritten (given; those of a try under way may reach it), when they did not end in it.
    bool flush(std::chrono::milliseconds bound, qsizetype *unwritten = nullptr);
    // Whether lines wait to be tried or a try is under way.
    bool busy();

    // "acesso-erros-2026-03-10.log" beside the INI file.
    static QString olderLinesFile(const QString &iniPath, const QString &date);
    // "acesso-erros-pendentes.jsonl" beside the INI file: the lines an earlier run's end left.
    static QString leftOverFile(const QString &iniPath);
    // Adds the lines an earlier run's end left beside iniPath, with a line that says how many and
    // when they were met, and one that counts those the file did not take whole (a full disk) and
    // says when they were kept; the file goes once they are written.
    void takeLeftOver(const QString &iniPath);

private:
    void run();
    // The lines the files would not take, in their order.
    QList<Line> write(const QList<Line> &lines);
    // After a try that left unwritten: once the file of the lines dropped takes lines again,
    // their count goes next; returns the failures to take off the status line, those of the
    // files that took every line.
    QStringList settle(const QList<Line> &unwritten);
    // The end: the lines no file took go beside their files, after a line that says how many
    // follow; false for those that could not. Those taken from there are there still.
    static bool keepForNextStart(const std::deque<Line> &lines);
    // The lines of a written file that were the last of leftOverFile(): it goes.
    void removeLeftOver(const QString &iniPath);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Line> m_waiting; // the kept lines first
    qsizetype m_kept = 0;       // lines at the front of m_waiting that a file would not take
    QSet<QString> m_refusing;   // the files of those lines
    bool m_fresh = false;       // a line of another file waits: a try now
    bool m_tryKept = false;     // flush() asks for a try of the kept lines now
    bool m_writing = false;
    qsizetype m_inTry = 0;      // lines the try under way took from m_waiting
    bool m_stopping = false;
    qsizetype m_dropped = 0;
    QString m_droppedPath;                   // the file of the last line dropped, where the count goes
    QHash<QString, QString> m_failuresShown; // by file: the status line's text while its lines are kept
    std::thread m_thread;
};

} // namespace core
