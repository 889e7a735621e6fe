/*
 * Runs the station program as a child process whose wall clock libfaketime moves to the gym's day,
 * while its timers keep the real monotonic time. start() builds the child's environment from the
 * system's, the clock offset, fixed platform, time-zone and locale variables and the caller's own
 * variables, and can cap file sizes in the child before it runs. Output comes in through
 * readOutput(), which splits it into whole lines and keeps event-loop pause reports as Pause
 * entries and every other line as text. The running child's file-size limit can be changed later
 * through prlimit.
 */
#include "StationProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/resource.h>

namespace scenarios {

namespace {

// Returns the first of a few fixed install paths that exists, or an empty string when none does,
// which makes start() fail.
QString fakeTimeLibrary()
{
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

} // namespace

StationProcess::StationProcess(QString program, QString folder, const QDateTime &dayStart,
                               const QElapsedTimer &dayClock)
    : m_program(std::move(program))
    , m_folder(std::move(folder))
    , m_offsetSeconds(QDateTime::currentDateTimeUtc().secsTo(dayStart))
    , m_dayClock(dayClock)
{
    // Merged so the station's error lines come through readOutput() as well.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readOutput(); });
}

StationProcess::~StationProcess()
{
    if (running())
        kill();
}

bool StationProcess::moveClock(QProcessEnvironment &environment, qint64 offsetSeconds)
{
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        return false;
    environment.insert(QStringLiteral("LD_PRELOAD"), library);
    // The wall clock only: timers keep the real monotonic time.
    environment.insert(QStringLiteral("FAKETIME"), QString::asprintf("%+lld", static_cast<long long>(offsetSeconds)));
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return true;
}

bool StationProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!moveClock(environment, m_offsetSeconds)) {
        m_output += NoFakeTime + QLatin1Char('\n');
        return false;
    }
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), m_folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Inserted last, so the caller's variables override the defaults above.
    environment.insert(m_environment);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_folder);
    const qint64 limit = m_fileSizeLimit;
    // The limit is captured by value because the modifier runs in the child after the fork; only
    // the soft limit is lowered, so liftFileSizeLimit() can raise it back to the hard one.
    m_process.setChildProcessModifier([limit] {
        if (limit < 0)
            return;
        rlimit size{};
        if (::getrlimit(RLIMIT_FSIZE, &size) == 0) {
            size.rlim_cur = rlim_t(limit);
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
    });
    if (m_launcher.isEmpty())
        m_process.start(m_program, {});
    else
        m_process.start(m_launcher.first(), m_launcher.mid(1) << m_program);
    // Counted before the wait, so a start that fails still counts.
    ++m_starts;
    return m_process.waitForStarted(10000);
}

bool StationProcess::liftFileSizeLimit()
{
    rlimit size{};
    const pid_t pid = pid_t(m_process.processId());
    // The current limits are read first so the hard one is kept; the pid is 0 when nothing runs.
    if (pid <= 0 || ::prlimit(pid, RLIMIT_FSIZE, nullptr, &size) != 0)
        return false;
    size.rlim_cur = size.rlim_max;
    return ::prlimit(pid, RLIMIT_FSIZE, &size, nullptr) == 0;
}

bool StationProcess::limitFileSize(qint64 bytes)
{
    rlimit size{};
    const pid_t pid = pid_t(m_process.processId());
    if (pid <= 0 || ::prlimit(pid, RLIMIT_FSIZE, nullptr, &size) != 0)
        return false;
    size.rlim_cur = rlim_t(bytes);
    return ::prlimit(pid, RLIMIT_FSIZE, &size, nullptr) == 0;
}

void StationProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
    // Reads what is left, so the last lines before the end reach the output.
    readOutput();
}

void StationProcess::stop()
{
    m_process.terminate();
    // The program gets ten seconds to end by itself before the SIGKILL.
    if (!m_process.waitForFinished(10000))
        kill();
    readOutput();
}

qint64 StationProcess::residentKib() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    // Gives 0 when the process is gone or the line is missing.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression resident(QStringLiteral("VmRSS:\\s+(\\d+)"));
    const QRegularExpressionMatch match = resident.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

void StationProcess::readOutput()
{
    static const QRegularExpression pause(QStringLiteral("pausa do laço de eventos: (\\d+) ms.*processador (\\d+) ms.*"
                                                         "espera do processador (\\d+) ms"));
    // A line with no newline yet stays in m_pending until the rest arrives.
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const QRegularExpressionMatch match = pause.match(line);
        // A pause line becomes a Pause stamped with the day clock's time of arrival and is left
        // out of the text output.
        if (match.hasMatch())
            m_pauses.append({m_dayClock.elapsed(), match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                             match.captured(3).toLongLong()});
        else
            m_output += line + QLatin1Char('\n');
    }
}

} // namespace scenarios
