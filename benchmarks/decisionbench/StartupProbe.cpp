/*
 * Measures how long the station takes to start and the peak resident memory of the process that
 * started it. runInChild runs this same executable again with Option and the database path, plus
 * ServerOption and the port when a server is given. It waits for the child, then parses the one
 * line that runHere prints on success, so that line's format ties the two methods together. In the
 * child, runHere prepares a BenchFolder with three settings, answers and records every dialog,
 * replaces the exit handler with one that does nothing, and times the Station's construction and
 * start(). Any dialog, a failed start() or an exception makes the child exit 1 with its reason on
 * standard error.
 */
#include "decisionbench/StartupProbe.h"

#include "app/Station.h"
#include "core/ModalSeam.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingKeys.h"
#include "data/ScenarioManifest.h"
#include "decisionbench/BenchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <exception>

namespace decisionbench {

namespace {

// Two minutes; a child still running after that is killed and reported as timed out.
constexpr int ChildTimeLimitMs = 120'000;

// VmHWM of /proc/self/status: the most resident memory the process has held, in kB.
double peakMegabytes()
{
    // Linux only: if the file cannot be opened, or has no VmHWM line, the peak reads 0. Example:
    // "VmHWM: 204800 kB" gives 204800 / 1024 = 200.0 MB.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QRegularExpression peak(QStringLiteral("^VmHWM:\\s*(\\d+)\\s*kB"), QRegularExpression::MultilineOption);
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024.0;
}

// The title and text of a box, for the report.
QString describe(QDialog &dialog)
{
    // A QMessageBox gives its own text; other dialogs are searched for a child label with that
    // object name, and without one the report is the title followed by ": " and nothing else.
    if (const auto *box = qobject_cast<QMessageBox *>(&dialog))
        return box->windowTitle() + QStringLiteral(": ") + box->text();
    const auto *text = dialog.findChild<QLabel *>(QStringLiteral("LblTexto"));
    return dialog.windowTitle() + QStringLiteral(": ") + (text ? text->text() : QString());
}

} // namespace

int StartupProbe::runHere(const QString &databaseFile, const std::optional<core::DatabaseServer> &server)
{
    try {
        const BenchFolder folder(databaseFile,
                                 benchdata::ScenarioManifest::load(databaseFile.toStdString() + ".scenarios"), server);
        folder.makeCurrent();
        // Set before the Station below is constructed, pointing into the bench folder.
        qputenv("CONTROLE_ACESSO_REGISTRO", QDir(folder.path()).filePath(QStringLiteral("registro")).toUtf8());
        folder.set(core::key::BannerInterval.name(), QStringLiteral("30"));
        folder.set(core::key::BannerStep.name(), QStringLiteral("2"));
        folder.set(core::key::GriauleOff.name(), QStringLiteral("SIM"));

        // A box during start-up is a failed start-up here: it is answered and reported.
        QStringList boxes;
        // Accepting each dialog lets start() go on, so all boxes shown during start-up are
        // collected; the lambda holds boxes by reference, and boxes outlives station.start().
        core::setModalAnswerer([&boxes](QDialog &dialog) {
            boxes.append(describe(dialog));
            return int(QDialog::Accepted);
        });
        core::setExitHandler([](int) {});

        QElapsedTimer elapsed;
        elapsed.start();
        Station station;
        const bool ready = station.start();
        // Covers the Station's construction as well as start(); for example, 2,345,000,000 ns
        // prints as "2.345".
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        // If start() fails without a box, the reason after the colon is empty.
        if (!ready || !boxes.isEmpty()) {
            std::fprintf(stderr, "the station did not start cleanly: %s\n",
                         qPrintable(boxes.join(QStringLiteral("; "))));
            return 1;
        }
        // runInChild parses exactly this text, so both must change together.
        std::printf("startup %.3f s, peak %.1f MB\n", seconds, peakMegabytes());
        return 0;
    } catch (const std::exception &error) {
        // Errors from loading the manifest, preparing the folder or starting reach the parent as
        // this standard-error text.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

std::optional<StartupMeasure> StartupProbe::runInChild(const QString &databaseFile,
                                                       const std::optional<core::DatabaseServer> &server,
                                                       QString *error)
{
    // Only the server's port is passed to the child.
    QStringList arguments{Option, databaseFile};
    if (server)
        arguments << ServerOption << QString::number(server->port);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // On timeout the child is killed and given up to one second to end; the message reads "within
    // 120 s". error must point to a QString.
    if (!child.waitForFinished(ChildTimeLimitMs)) {
        child.kill();
        child.waitForFinished(1000);
        *error = QStringLiteral("the start-up did not end within %1 s").arg(ChildTimeLimitMs / 1000);
        return std::nullopt;
    }
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("startup ([\\d.]+) s, peak ([\\d.]+) MB")).match(output);
    // The child must end normally, with code 0 and the measure line; otherwise error gets the
    // child's trimmed standard error, which is empty if the child printed nothing.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !match.hasMatch()) {
        *error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    // "startup 2.345 s, peak 200.0 MB" gives {2.345, 200.0}.
    return StartupMeasure{match.captured(1).toDouble(), match.captured(2).toDouble()};
}

} // namespace decisionbench
