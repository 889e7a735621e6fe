#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace scenarios {

// The station program on the day's folder, offscreen unless told otherwise, its clock moved
// to the gym's day by libfaketime (an offset, so a restart goes on from where the killed run
// was). It reads the event-loop pauses the station prints when its heartbeat setting is on.
class StationProcess
{
public:
    struct Pause
    {
        qint64 atMs; // on the day's clock (Day::elapsed), when the line arrived
        qint64 ms;
        qint64 runningMs; // the station's thread in the pause: running,
        qint64 queuedMs;  // and waiting for a processor of a busy machine
        // The pause the station made: the part the machine did not give it a processor taken out.
        qint64 stationMs() const { return std::max<qint64>(0, ms - queuedMs); }
    };

    static inline const QString NoFakeTime = QStringLiteral("libfaketime not found (Debian package faketime)");

    StationProcess(QString program, QString folder, const QDateTime &dayStart, const QElapsedTimer &dayClock);
    ~StationProcess();

    // A command the program is started through, its path following the command's arguments.
    void setLauncher(const QStringList &command) { m_launcher = command; }
    // A variable of the program's environment from the next start on.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // The next start's files cannot grow past bytes (a file-size limit on its process, which the
    // station meets as a full disk); -1: no limit.
    void setFileSizeLimit(qint64 bytes) { m_fileSizeLimit = bytes; }
    // The running program's files may grow again (its limit back to the hard one).
    bool liftFileSizeLimit();
    // No file of the running station grows past bytes from now on.
    bool limitFileSize(qint64 bytes);
    bool start();
    // Moves the wall clock of a program started with environment by offsetSeconds (libfaketime);
    // false when libfaketime is missing.
    static bool moveClock(QProcessEnvironment &environment, qint64 offsetSeconds);
    void kill(); // SIGKILL, and wait for the end
    void stop(); // SIGTERM at the end of the day
    bool running() const { return m_process.state() == QProcess::Running; }
    int starts() const { return m_starts; }
    qint64 processId() const { return m_process.processId(); }
    qint64 residentKib() const;
    // The station's clock at that moment of the day (Day::elapsed).
    QDateTime stationTimeAt(qint64 dayMs) const
    {
        return QDateTime::currentDateTimeUtc().addMSecs(dayMs - m_dayClock.elapsed()).addSecs(m_offsetSeconds);
    }
    const QList<Pause> &pauses() const { return m_pauses; }
    // Lines the station printed that were not pauses, for the report of a failed day.
    QString lastOutput() const { return m_output.right(4000); }
    // Those lines from a mark (outputMark()) on.
    qsizetype outputMark() const { return m_output.size(); }
    QString outputSince(qsizetype mark) const { return m_output.mid(mark); }

private:
    void readOutput();

    QString m_program;
    QString m_folder;
    QStringList m_launcher;
    qint64 m_offsetSeconds;
    const QElapsedTimer &m_dayClock;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_pending;
    QString m_output;
    QList<Pause> m_pauses;
    int m_starts = 0;
    qint64 m_fileSizeLimit = -1;
};

} // namespace scenarios
