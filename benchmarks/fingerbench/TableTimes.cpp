/*
 * Times the station's use of a data folder's template table: loading it into the buffer,
 * identifying a finger whose row was deleted and inserted again behind the loaded buffer, and
 * identifying a probe after the buffer is cleared. measure opens the folder's database with a
 * throwaway program folder. It wires the station's Fingerprints and FingerprintIdentification
 * objects to a silent screen and to NoOtherUnits. Each step runs through timed, which turns the
 * event loop until a completion flag is set. The first row is removed and added again for the
 * second step, then put back with its original Index.
 */
#include "fingerbench/TableTimes.h"

#include "fingerbench/QuietScreen.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/Fingerprints.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "decision/DecisionState.h"
#include "decision/Services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace fingerbench {

namespace {

// Nothing of another unit is found in the benchmark: these are never reached.
class NoOtherUnits : public decision::OtherUnits, public decision::HistoryWriter, public decision::AccessRelease
{
public:
    // Every stub reports nothing found, success, an empty name or a zero id, and writes nothing.
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &, qint64, const QString &) override { return true; }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return true; }
    QString NomeUnidade() const override { return {}; }
    void GravaHistorico(const QString &, const QString &, const QString &, const QString &) override {}
    qint64 keep(const QString &, const QString &, const QString &, const QString &, const QDateTime &) override
    {
        return 0;
    }
    void writeKept(qint64) override {}
    void dropKept(qint64) override {}
    bool LiberaAcesso(const QString &, bool) override { return true; }
};

// Runs the event loop until ended() holds; the seconds taken and the longest gap in ms between
// two turns of a timer asking to run every millisecond.
std::pair<double, double> timed(const std::function<void()> &start, const std::function<bool()> &ended)
{
    // clock measures the whole step; sinceTick measures the gap since the timer last ran.
    QElapsedTimer clock, sinceTick;
    double longestMs = 0;
    QTimer ticks;
    // A 1 ms interval means any gap far above 1 ms shows that the event loop was held. A tick
    // arriving 120 ms after the previous one raises longestMs to 120.
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticks.start();
    start();
    // start() runs to its end before any tick can fire, so its own duration counts as a gap.
    longestMs = std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
    while (!ended())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The gap after the last tick is also counted, in case the step ended while the loop was held.
    return {double(clock.nsecsElapsed()) / 1e9, std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6)};
}

} // namespace

bool TableTimes::measure(const QString &folder, const QByteArray &probe, TableTimes &times)
{
    QTemporaryDir programFolder;
    core::setProgramFolder(programFolder.path());
    if (!core::Database::open(folder))
        return false;
    QuietScreen screen;
    NoOtherUnits services;
    decision::DecisionState decisionState;
    biometrics::FingerprintControl control;
    biometrics::EngineState state;
    biometrics::Fingerprints fingerprints({control, state, screen, [&folder] { return folder + QLatin1Char('/'); },
                                           [] { return false; }, [] {}, [](const QImage &) {}});
    biometrics::FingerprintIdentification identification(
        {fingerprints, control, state, screen, services, services, services, decisionState, {}});

    std::tie(times.loadS, times.loadStallMs) =
        timed([&] { fingerprints.loadBuffer(); }, [&] { return !fingerprints.bufferLoading(); });
    // Counted as in PeakLoad::runChild: one more than TopoBufferDigitais returns.
    times.loaded = fingerprints.TopoBufferDigitais() + 1;
    // A negative result ends the measurement with false, after the load times have already been
    // stored in times.
    if (fingerprints.InitializeGrFinger() < 0)
        return false;
    // Each call has its own ended flag. The callback stores the result string in found and stops
    // timed's loop; the int argument is ignored.
    const auto identify = [&](QString &found) {
        bool ended = false;
        return timed(
            [&] {
                identification.Identify([&](const QString &result, int) {
                    found = result;
                    ended = true;
                });
            },
            [&] { return ended; });
    };

    // The first row's finger enrolled again for its person: deleted and added as a new row.
    // Put back as it was afterwards, so the folder serves the next run unchanged.
    QSqlQuery first = core::runQuery(
        QStringLiteral("SELECT \"Index\", template, identificador, dedo FROM Biometrics ORDER BY \"Index\" LIMIT 1"));
    // With an empty table this step is skipped and the again fields keep their defaults.
    if (first.next()) {
        const QVariantList row{first.value(0), first.value(1), first.value(2), first.value(3)};
        // Releases the SELECT before the same table is changed.
        first.finish();
        core::runQuery(QStringLiteral("DELETE FROM Biometrics WHERE \"Index\" = ?"), {row[0]});
        const QSqlQuery again = core::runQuery(
            QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, ?, ?)"),
            {row[1], row[2], row[3]});
        // Kept so that the re-added row can be deleted once both identifications are done.
        const QVariant againIndex = again.lastInsertId();
        // The probe is the first row's own template, so identification should find the re-added
        // row.
        state.TemplateAtual = row[1].toByteArray();
        // Two identifications one after the other; only their seconds are kept, not the stall
        // times.
        times.againFirstS = identify(times.againResult).first;
        times.againNextS = identify(times.againNextResult).first;
        core::runQuery(QStringLiteral("DELETE FROM Biometrics WHERE \"Index\" = ?"), {againIndex});
        // Inserting with the explicit Index restores the row under its original number, not a new
        // one.
        core::runQuery(
            QStringLiteral("INSERT INTO Biometrics (\"Index\", template, identificador, dedo) VALUES (?, ?, ?, ?)"), row);
    }

    // With the buffer cleared, this identification searches the table row by row.
    fingerprints.clearBuffer();
    state.TemplateAtual = probe;
    std::tie(times.searchS, times.searchStallMs) = identify(times.searchResult);
    // The engine is shut down and the database closed before returning, so the next run can open
    // the folder again.
    fingerprints.FinalizeGrFinger();
    core::Database::close();
    return true;
}

} // namespace fingerbench
