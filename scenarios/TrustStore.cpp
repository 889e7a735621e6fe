/*
 * Builds a fresh CA and server certificate under the day's folder and finds a way to start the
 * station trusting only that CA. The certificates come from a CMake script run under a shifted
 * clock, so their validity starts at validFrom. The CA is then copied to a separate trust folder
 * and hashed by OpenSSL there. Last, each unshare variant is tried with a no-op program; the first
 * that succeeds becomes the launcher, and if none does the last failure is kept as the reason.
 */
#include "TrustStore.h"

#include "StationProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace scenarios {

namespace {

// Runs a program to its end: empty when it succeeded, else the last line it wrote or why not.
QString run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Ten seconds to start and a minute to finish; a program that overruns is killed and waited
    // for, so it is not left running.
    if (!process.waitForStarted(10000))
        return QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not end").arg(program);
    }
    // A crash or a nonzero exit falls through to its output; with the channels merged, the last
    // line may come from either stream.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    // section(-1) keeps what follows the last newline: "warn\nerror: bad" gives "error: bad".
    return said.isEmpty() ? QStringLiteral("%1 failed").arg(program) : said.section(QLatin1Char('\n'), -1);
}

void require(const QString &failure, const QString &what)
{
    if (!failure.isEmpty())
        throw std::runtime_error((what + QStringLiteral(": ") + failure).toStdString());
}

} // namespace

TrustStore::TrustStore(const QString &folder, const QDateTime &validFrom)
    : m_certificates(QDir(folder).absoluteFilePath(QStringLiteral("certificates")))
{
    const QString trust = QDir(folder).absoluteFilePath(QStringLiteral("trust"));
    for (const QString &made : {m_certificates, trust}) {
        // removeRecursively succeeds on a folder that does not exist, so a first run and a rerun
        // both start from empty folders.
        if (!QDir(made).removeRecursively() || !QDir().mkpath(made))
            throw std::runtime_error("cannot make " + made.toStdString());
    }
    // Made at that moment of the station's clock, which the gym's day may put in the past.
    QProcessEnvironment clock = QProcessEnvironment::systemEnvironment();
    // secsTo is negative when validFrom lies in the past: one day earlier gives -86400.
    if (!StationProcess::moveClock(clock, QDateTime::currentDateTimeUtc().secsTo(validFrom)))
        throw std::runtime_error(StationProcess::NoFakeTime.toStdString());
    require(run(QStringLiteral(SCENARIOS_CMAKE),
                {QStringLiteral("-DOPENSSL=" SCENARIOS_OPENSSL), QStringLiteral("-DOUT=") + m_certificates,
                 QStringLiteral("-P"), QStringLiteral(SCENARIOS_MAKE_CERTIFICATES)},
                clock),
            QStringLiteral("cannot make the day's certificates"));
    // QFile::copy fails on an existing target, which the fresh trust folder rules out.
    if (!QFile::copy(m_certificates + QStringLiteral("/ca.pem"), trust + QStringLiteral("/ca.pem")))
        throw std::runtime_error("cannot copy the day's CA to " + trust.toStdString());
    require(run(QStringLiteral(SCENARIOS_OPENSSL), {QStringLiteral("rehash"), trust}),
            QStringLiteral("cannot hash the day's CA"));

    // As root a mount namespace is enough; otherwise a user namespace maps the user to root.
    const QString mountTrust = QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"");
    // The variant without a user namespace comes first, so as root the plain mount namespace is
    // used.
    for (const QStringList &unshare : {QStringList{QStringLiteral("--mount")},
                                       QStringList{QStringLiteral("--mount"), QStringLiteral("--map-root-user")}}) {
        const QStringList launcher = QStringList{QStringLiteral("unshare")} + unshare
                                     + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), mountTrust, trust};
        // In the script "$0" is the trust folder and "$@" the program; "true" only tests that the
        // bind mount works, and the station's program later takes its place.
        m_unavailable = run(launcher.first(), launcher.mid(1) << QStringLiteral("true"));
        // When both fail, m_launcher stays empty and m_unavailable holds the second variant's
        // failure.
        if (m_unavailable.isEmpty()) {
            m_launcher = launcher;
            return;
        }
    }
}

} // namespace scenarios
