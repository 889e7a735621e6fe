#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace core {

// Writes the error log's lines into the section "Log de erros" of their "acesso.ini" on a
// thread of its own, in the order they came, so that a line never waits for the disk on the
// caller's thread. The section keeps the newest MaxKept lines; older ones move to
// "acesso-erros-YYYY-MM-DD.log" beside the file, by the date of their key. Lines waiting
// beyond MaxWaiting are dropped and counted; the count is logged with the next line that fits.
class ErrorLogWriter
{
public:
    static constexpr qsizetype MaxKept = 5000;
    static constexpr qsizetype MaxWaiting = 10000;

    struct Line
    {
        QString iniPath;
        QString stamp; // "yyyy-MM-dd HH:mm:ss"
        QString value;
    };

    // The one writer of the process; what it still holds is written before the program ends.
    static ErrorLogWriter &instance();

    ErrorLogWriter();
    ~ErrorLogWriter();
    ErrorLogWriter(const ErrorLogWriter &) = delete;
    ErrorLogWriter &operator=(const ErrorLogWriter &) = delete;

    // Returns at once.
    void add(Line line);
    // Returns once every line added before is in its file.
    void flush();

    // "acesso-erros-2026-03-10.log" beside the INI file.
    static QString olderLinesFile(const QString &iniPath, const QString &date);

private:
    void run();
    static void write(const QList<Line> &lines);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Line> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    qsizetype m_dropped = 0;
    std::thread m_thread;
};

} // namespace core
