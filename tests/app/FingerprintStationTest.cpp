/*
 * Drives the station's fingerprint path from sensor event to decision. An image event starts a
 * search on the search pool. A found code is handed off on the FingerFound timer (TimerAchei) to
 * the release decision, and history rows record the outcome. Most tests plug ScriptedSensors
 * before start, so the test raises plug, image and finger events by hand and reads back the calls
 * the reader made. HeldSearches blocks the pool to keep a search under way, and the modal answerer
 * runs code inside an open member window. FingerprintStationOnLibfprint repeats the main road on
 * libfprint's virtual image sensor.
 */
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "biometrics/FingerprintCapture.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/FprintSensors.h"
#include "biometrics/ParallelSearch.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/engine/BitmapFile.h"
#include "biometrics/engine/Extractor.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/StationState.h"
#include "devices/RecordingDevice.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseContext.h"
#include "support/DemoFolder.h"
#include "support/fingerprints/SyntheticFinger.h"
#include "support/fingerprints/VirtualImageSensor.h"

#include <QLabel>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <optional>
#include <utility>
#include <gtest/gtest.h>
#include <string_view>

using biometrics::ReaderControl;
using biometrics::engine::FingerImage;
using core::Screen;

namespace {

// The sensor id that the scripted events carry; once the sensor is taken, the Leitor label shows
// it in brackets.
const QString SensorId = QStringLiteral("FUTRONIC:1");
const QString Staff = QStringLiteral("U00001"); // Fernanda Alves, released by the demo's rules

// Sensors that do what the test says: each call is written down, each event raised by hand.
class ScriptedSensors : public biometrics::SensorBackend
{
public:
    // Returns startResult, so a test can make the capture start fail with a chosen code such as
    // -201.
    int startCapture() override
    {
        calls << QStringLiteral("startCapture");
        return startResult;
    }
    void stopCapture() override { calls << QStringLiteral("stopCapture"); }
    void startSensor(const QString &id) override { calls << QStringLiteral("startSensor ") + id; }
    void stopSensor(const QString &id) override { calls << QStringLiteral("stopSensor ") + id; }

    int startResult = 0;
    // Every call in the order made; tests clear it between cases.
    QStringList calls;
};

// The same finger number with another impression number gives another image of one finger; start()
// enrols impression 1 of finger 1.
FingerImage fingerImpression(quint32 finger, quint32 impression)
{
    return testing_support::SyntheticFinger(finger).impression(impression);
}

// The enrolled finger's other impressions match it; finger 2 is nobody's.
const FingerImage &enrolledFinger()
{
    // Static, so the image is synthesised once and shared by every test.
    static const FingerImage image = fingerImpression(1, 2);
    return image;
}
const FingerImage &unknownFinger()
{
    static const FingerImage image = fingerImpression(2, 1);
    return image;
}

QString setting(const QString &application, const QString &section, const QString &key)
{
    return core::GetSetting(application, section, key, QStringLiteral("<none>"));
}

// Holds every thread of the pool on which searches prepare and compare templates, so that a
// search under way waits, until released. Its end waits for every task it started to have taken
// and let go of its hold: none is left waiting on a semaphore that is gone.
class HeldSearches
{
public:
    // One task per pool thread: while every thread blocks on m_release, any search task queued
    // later cannot run.
    HeldSearches()
        : m_tasks(biometrics::searchPool().maxThreadCount())
    {
        // Taken in the order started: whatever starts later waits for these.
        for (int i = m_tasks; i > 0; --i)
            biometrics::searchPool().start([this] {
                // Each task blocks until release, then reports its end on m_done.
                m_release.acquire();
                m_done.release();
            });
    }
    ~HeldSearches()
    {
        release();
        // Each ended task adds one permit, so taking m_tasks permits shows that all have ended. A
        // shortfall after 120 s is reported with the count that ended.
        if (!m_done.tryAcquire(m_tasks, HoldEndLimitMs))
            ADD_FAILURE() << "the held searches' tasks did not all end within " << HoldEndLimitMs / 1000
                          << " s: " << m_done.available() << " of " << m_tasks << " ended";
    }
    HeldSearches(const HeldSearches &) = delete;
    HeldSearches &operator=(const HeldSearches &) = delete;

    void release()
    {
        // std::exchange makes release run once, because the destructor calls it again after a
        // test's own release.
        if (!std::exchange(m_released, true))
            m_release.release(m_tasks);
    }

private:
    static constexpr int HoldEndLimitMs = 120000;
    const int m_tasks;
    QSemaphore m_release;
    QSemaphore m_done;
    bool m_released = false;
};

// The station on the demo folder with scripted sensors, the staff user's finger enrolled and
// the reader switched on by its watch.
class FingerprintStationTest : public ::testing::Test
{
protected:
    FingerprintStationTest()
    {
        build();
        station->window().show();
    }

    // A station on the current folder with the scripted sensors plugged.
    void build()
    {
        // Each build replaces the station. The sensors object is owned by the station, so the raw
        // pointer lives only as long as this station.
        station = std::make_unique<Station>(noBroadcast(), 0);
        auto scripted = std::make_unique<ScriptedSensors>();
        sensors = scripted.get();
        station->plugSensors(std::move(scripted));
    }

    void start()
    {
        ASSERT_TRUE(station->start());
        const auto enrolled = biometrics::engine::extractTemplate(fingerImpression(1, 1));
        // A non-negative code means extraction gave a template, which is stored for Staff as
        // finger 1.
        ASSERT_GE(enrolled.code, 0);
        core::runQuery(QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, ?, 1)"),
                       {enrolled.bytes, Staff});
        // The watch tick switches the reader on; the plug event then makes the reader take the
        // scripted sensor.
        station->tick(Station::Timer::ReaderWatch);
        ASSERT_TRUE(station->fingerprintReader().engine().LeitorLigado);
        emit sensors->sensorPlugged(SensorId);
    }

    // The image read; its search, on a thread of its own, waited for until it ends.
    void present(const FingerImage &image, const QString &id = SensorId)
    {
        // The search runs on another thread, so polling for up to 60 s lets the event loop run
        // until it ends.
        emit sensors->imageAcquired(id, image);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !station->fingerprintReader().identification().searching(); }, 60000));
    }
    // TimerAchei's ticks, driven by hand; how many ran before it stopped.
    int runTimerAchei()
    {
        int ticks = 0;
        // Ticks until the timer stops itself, with a cap of 10, so a timer that never stops
        // returns 10 instead of looping.
        while (station->timer(Station::Timer::FingerFound).isActive() && ticks < 10) {
            ++ticks;
            station->tick(Station::Timer::FingerFound);
        }
        return ticks;
    }
    int historyRows(const QString &acao) const
    {
        // Counts history rows for one action; tests compare counts before and after.
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"), {acao})
            .toInt();
    }
    QWidget *control(const QString &name) const { return station->window().findChild<QWidget *>(name); }
    QString labelText(const QString &name) const { return station->window().findChild<QLabel *>(name)->text(); }
    bool negadaShown() const { return !station->window().lblNegada()->isHidden(); }

    testing_support::DemoFolder demo;
    std::unique_ptr<Station> station;
    ScriptedSensors *sensors = nullptr;
};

TEST_F(FingerprintStationTest, AFoundFingerIsHandedOffOnTheSixthTickAndDecidedWithTheFingerprintFlagSet)
{
    start();
    EXPECT_TRUE(sensors->calls.contains(QStringLiteral("startSensor ") + SensorId));
    EXPECT_EQ(station->window().label(Screen::Label::Leitor), QStringLiteral("[%1]").arg(SensorId));

    bool bioDuringDecision = false;
    bool negadaDuringDecision = false;
    // The answerer runs inside the member window, so the biometric flag is read while the decision
    // is open, and a second finger placed then is refused on lblNegada.
    core::setModalAnswerer([&](QDialog &) {
        bioDuringDecision = station->releaseContext().liberacaoBio();
        present(enrolledFinger()); // placed while the member window is open
        negadaDuringDecision = negadaShown();
        return int(core::MsgBoxOk);
    });
    present(enrolledFinger());
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("IDENTIFICADO : ") + Staff);
    EXPECT_EQ(station->fingerprintReader().capture().CodigoIdentificado(), Staff);
    // The reading stays under way after identification until TimerAchei hands it off.
    EXPECT_TRUE(station->fingerprintReader().capture().LeituraEmAndamento());

    // With the blinking picture on, five ticks pass without a history row, and the sixth makes the
    // hand-off and the decision.
    for (int tick = 1; tick <= 5; ++tick)
        station->tick(Station::Timer::FingerFound);
    EXPECT_EQ(historyRows(QStringLiteral("ACESSO")), 0);
    station->tick(Station::Timer::FingerFound);

    EXPECT_FALSE(station->timer(Station::Timer::FingerFound).isActive());
    EXPECT_EQ(historyRows(QStringLiteral("ACESSO")), 1);
    EXPECT_TRUE(bioDuringDecision);
    EXPECT_TRUE(negadaDuringDecision);
    EXPECT_FALSE(station->releaseContext().liberacaoBio());
    EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
    EXPECT_TRUE(control(QStringLiteral("LblAguarde"))->isHidden());
    // The answerer is reset, so later modals in the process are not answered by this lambda.
    core::setModalAnswerer({});
}

TEST_F(FingerprintStationTest, WithoutTheBlinkingPictureTheHandOffComesOnTheFirstTick)
{
    const struct
    {
        const char *key;
    } cases[] = {{"Desabilitar Beep de identificação (SIM/NÃO)"}, {"Ocultar foto da impressão digital (SIM/NÃO)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // The case's folder is created before build(), so the new station reads this case's key.
        testing_support::DemoFolder folder;
        folder.set(QString::fromUtf8(c.key), QStringLiteral("SIM"));
        build();
        start();

        present(enrolledFinger());
        EXPECT_EQ(runTimerAchei(), 1);
        EXPECT_EQ(historyRows(QStringLiteral("ACESSO")), 1);
        EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
        // The station is destroyed before the case's folder goes out of scope.
        station.reset();
    }
}

// A finger found while another person's member window is open waits, the reading still under
// way, and is decided right after that decision, on the tick that would have handed it over.
TEST_F(FingerprintStationTest, AFingerFoundDuringAnotherDecisionWaitsAndIsDecidedRightAfter)
{
    const struct
    {
        const char *key; // the hand-off on the first tick, or none: on the sixth
    } cases[] = {
        {""}, {"Desabilitar Beep de identificação (SIM/NÃO)"}, {"Ocultar foto da impressão digital (SIM/NÃO)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        testing_support::DemoFolder folder;
        // An empty key keeps the defaults, with the hand-off on the sixth tick.
        if (*c.key)
            folder.set(QString::fromUtf8(c.key), QStringLiteral("SIM"));
        build();
        start();

        int windows = 0;
        int ticksDuringDecision = 0;
        bool waitingDuringDecision = false;
        bool bioInSecondDecision = false;
        core::setModalAnswerer([&](QDialog &) {
            // The first window is the PIN's decision; a finger found inside it must wait while
            // TimerAchei keeps running, with LblAguarde shown and no row written.
            if (++windows == 1) {
                present(enrolledFinger());
                ticksDuringDecision = runTimerAchei();
                waitingDuringDecision = historyRows(QStringLiteral("ACESSO")) == 0
                                        && station->fingerprintReader().capture().LeituraEmAndamento()
                                        && !control(QStringLiteral("LblAguarde"))->isHidden();
                // A finger placed while one already waits is refused, which shows lblNegada.
                present(enrolledFinger()); // a second finger meanwhile is blocked
                waitingDuringDecision = waitingDuringDecision && negadaShown();
            } else {
                bioInSecondDecision = station->releaseContext().liberacaoBio();
            }
            return int(core::MsgBoxOk);
        });
        // The PIN opens the first member window, and the answerer above places the finger inside
        // it.
        station->pinBox().handOver(QStringLiteral("000001")); // Ana Souza, a member let in

        // 10 is runTimerAchei's cap: the timer ticked without handing the finger over while the
        // window was open.
        EXPECT_EQ(ticksDuringDecision, 10) << "TimerAchei still running";
        EXPECT_TRUE(waitingDuringDecision);
        EXPECT_EQ(windows, 1);
        // Once the first decision closes, one tick decides the waiting finger and opens the second
        // window in every case, even the one that would otherwise take six ticks.
        EXPECT_EQ(runTimerAchei(), 1);
        EXPECT_EQ(windows, 2);
        EXPECT_TRUE(bioInSecondDecision);
        EXPECT_EQ(historyRows(QStringLiteral("ACESSO")), 1);
        EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
        EXPECT_TRUE(control(QStringLiteral("LblAguarde"))->isHidden());
        // The waiting finger is decided, not refused, so the error log holds no refusal.
        EXPECT_TRUE(folder.folder.errorLog().filter(QStringLiteral("recusada")).isEmpty());
        core::setModalAnswerer({});
        station.reset();
    }
}

// In free access an unknown finger is let in, and recorded only when the release reached a
// turnstile (here the one turnstile's device throws).
TEST_F(FingerprintStationTest, AFingerNobodyEnrolledIsNotFoundOrFreeAccessWhenTheFlagSaysSo)
{
    start();
    QStringList journal;
    // The third argument makes this recording device throw, standing for a turnstile the release
    // cannot reach.
    devices_testing::RecordingDevice unreachable(QStringLiteral("henry"), journal, true);
    const struct
    {
        const char *flag;
        const FingerImage image;
        bool turnstileThrows;
        const char *message;
        int freeRows;
    } cases[] = {
        {"N", unknownFinger(), false, "DIGITAL NÃO ENCONTRADA, TENTE NOVAMENTE!", 0},
        {"N", FingerImage{QByteArray(300 * 300, char(0xFF)), 300, 300, 500}, false,
         "DIGITAL NÃO ENCONTRADA, TENTE NOVAMENTE!", 0},
        {"L", unknownFinger(), false, "ACESSO LIVRE", 1},
        {"L", unknownFinger(), true, "CATRACA NÃO LIBERADA", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        // Only the throwing case plugs a Henry device; the other cases plug none.
        station->releaseDispatch().plug(handoff::DeviceFamily::Henry, c.turnstileThrows ? &unreachable : nullptr);
        station->window().setLabel(Screen::Label::Flag, QString::fromLatin1(c.flag));
        // Stopped first, so the check below sees whether this reading started it; only free access
        // (flag L) does.
        station->timer(Station::Timer::ReleaseTimeout).stop();
        const int freeBefore = historyRows(QStringLiteral("ACESSO LIVRE"));
        // The uniform 300×300 image holds no finger, and is expected to give the same not-found
        // message as an unknown finger.
        present(c.image);
        EXPECT_EQ(station->window().mensagem(), QString::fromUtf8(c.message));
        EXPECT_EQ(historyRows(QStringLiteral("ACESSO LIVRE")) - freeBefore, c.freeRows);
        EXPECT_EQ(station->timer(Station::Timer::ReleaseTimeout).isActive(), c.flag == std::string_view("L"));
        EXPECT_FALSE(station->timer(Station::Timer::FingerFound).isActive());
        EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
    }
    // Unplugged, so the station keeps no pointer to the local device after the test.
    station->releaseDispatch().plug(handoff::DeviceFamily::Henry, nullptr);
}

// A finger nobody enrolled is searched while a member's PIN is decided: the search ends inside
// that decision, or after it, and its "not found" never writes over the decision's screen.
TEST_F(FingerprintStationTest, ASearchEndingAfterAnotherDecisionLeavesThatDecisionsScreen)
{
    start();
    station->window().setLabel(Screen::Label::Flag, QStringLiteral("N"));
    for (const bool endsInside : {true, false}) {
        SCOPED_TRACE(endsInside);
        // Optional, so the hold can end inside the decision or after it; resetting an already
        // empty optional does nothing.
        std::optional<HeldSearches> held(std::in_place);
        emit sensors->imageAcquired(SensorId, unknownFinger());
        // Every pool thread is held, so the search stays under way until held is reset.
        ASSERT_TRUE(station->fingerprintReader().identification().searching());
        core::setModalAnswerer([&](QDialog &) {
            if (endsInside) {
                const QString decisionScreen = station->window().mensagem();
                // Released inside the decision: the search ends while the window is open, and its
                // result must leave that screen's message as it was.
                held.reset();
                EXPECT_TRUE(QTest::qWaitFor(
                    [this] { return !station->fingerprintReader().identification().searching(); }, 60000));
                QCoreApplication::processEvents();
                EXPECT_EQ(station->window().mensagem(), decisionScreen);
            }
            return int(core::MsgBoxOk);
        });
        // The PIN's decision opens the member window while the unknown finger's search is still
        // held.
        station->pinBox().handOver(QStringLiteral("000001")); // Ana Souza, a member let in
        core::setModalAnswerer({});
        // Read after the decision closes, so a later search result that overwrote the screen would
        // show.
        const QString afterDecision = station->window().mensagem();
        held.reset();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !station->fingerprintReader().identification().searching(); }, 60000));
        QCoreApplication::processEvents();

        EXPECT_EQ(station->window().mensagem(), afterDecision);
        EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
        EXPECT_TRUE(control(QStringLiteral("LblAguarde"))->isHidden());
    }
}

// "Restringir leitura biométrica (em segundos)": time on the station clock since the last
// accepted reading.
TEST_F(FingerprintStationTest, ARestrictedReadingIsBlockedByTheTimeSinceTheLastAcceptedOne)
{
    start();
    station->window().setLabel(Screen::Label::Flag, QStringLiteral("N"));
    // Two seconds before a minute boundary, so the 4 s case crosses into the next minute.
    const QDateTime base(QDate(2026, 3, 10), QTime(10, 0, 58));
    const struct
    {
        const char *restriction;
        qint64 secondLater; // seconds after the first reading
        bool blocked;
    } cases[] = {
        {"5", 4, true},                                         // 10:00:58 and 10:01:02
        {"5", 5, false}, {"5", 60, false}, {"5", -3600, false}, // the clock set back
        {"", 0, false},  {"X", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.restriction) + " " + std::to_string(c.secondLater));
        // The last accepted reading is cleared, so each case's first reading is not blocked and
        // sets the base time.
        station->stationState().RestringirLeituraSegundos = QString::fromLatin1(c.restriction);
        station->stationState().UltimaLeituraAceita = {};
        core::Clock::setFixed(base);
        present(unknownFinger());
        // Both handlers clear the first reading's screen, so the checks below see only the second
        // reading.
        station->window().TimerNegado_Timer();
        core::Clock::setFixed(base.addSecs(c.secondLater));
        station->window().hideMensagem();
        present(unknownFinger());
        // A blocked reading shows lblNegada and hides the message. A gap below the restriction
        // blocks; a gap at or above it does not, nor does a negative gap, an empty restriction or
        // a non-numeric one.
        EXPECT_EQ(negadaShown(), c.blocked);
        EXPECT_EQ(station->window().lblMensagem()->isHidden(), c.blocked); // an accepted reading shows its result
    }
}

TEST_F(FingerprintStationTest, SensorsAreTakenByTheConfiguredIdOrTheFutronicRule)
{
    const struct
    {
        const char *configuredId;
        const char *futronicOnly;
        const char *id;
        bool plugged;
        bool unplugged;
    } cases[] = {
        {"", "", "ANY:1", true, true},
        {" futronic:1 ", "", "FUTRONIC:1", true, true},
        {"FUTRONIC:1", "", "FUTRONIC:2", false, false},
        {"FUTRONIC:1", "SIM", "futronic:2", true, false},
        {"", "SIM", "UPEKTS:1", false, true},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        demo.set(core::key::IdentificationSensor.name(), QString::fromLatin1(c.configuredId));
        demo.set(core::key::FutronicOnly.name(), QString::fromLatin1(c.futronicOnly));
        // The reader is switched on again after the keys change, and the label is cleared, so only
        // this case's plug can fill it.
        station->fingerprintReader().capture().Liga_Leitor();
        station->window().setLabel(Screen::Label::Leitor, {});
        sensors->calls.clear();
        const QString id = QString::fromLatin1(c.id);
        emit sensors->sensorPlugged(id);
        emit sensors->sensorUnplugged(id);
        EXPECT_EQ(sensors->calls.contains(QStringLiteral("startSensor ") + id), c.plugged);
        EXPECT_EQ(station->window().label(Screen::Label::Leitor),
                  c.plugged ? QStringLiteral("[%1]").arg(id) : QString());
        EXPECT_EQ(sensors->calls.contains(QStringLiteral("stopSensor ") + id), c.unplugged);
    }
}

TEST_F(FingerprintStationTest, EveryFingerPlacedOrLiftedConfirmsTheWorkoutPrint)
{
    start();
    for (const bool down : {true, false}) {
        // Cleared before each event, so each of the two events must set the confirmation on its
        // own.
        station->printConfirmation().clear();
        if (down)
            emit sensors->fingerDown(SensorId);
        else
            emit sensors->fingerUp(SensorId);
        EXPECT_TRUE(station->printConfirmation().isSet()) << down;
    }
}

TEST_F(FingerprintStationTest, TheThresholdIsTheConfiguredNumberOr32AndOneOutOfRangeChangesNothing)
{
    const struct
    {
        const char *rigidez;
        const char *lblRig;
        int threshold;
    } cases[] = {
        {"45", "RIG: 45, 180º", 45}, {"abc", "RIG: 32, 180º", 32}, {"", "RIG: 32, 180º", 32}, {"300", "RIG :", 60}};
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rigidez);
        demo.set(core::key::IdentificationThreshold.name(), QString::fromLatin1(c.rigidez));
        // The label and the threshold are reset before each case, so a value left unchanged shows.
        station->window().findChild<QLabel *>(QStringLiteral("LblRig"))->setText(QStringLiteral("RIG :"));
        station->fingerprintReader().control().ParametrosIdentificacao(60, 180);
        station->fingerprintReader().capture().Liga_Leitor();
        EXPECT_EQ(labelText(QStringLiteral("LblRig")), QString::fromUtf8(c.lblRig));
        EXPECT_EQ(station->fingerprintReader().control().threshold(), c.threshold);
        EXPECT_TRUE(station->fingerprintReader().engine().LeitorLigado);
    }
}

TEST_F(FingerprintStationTest, AFailedStartIsShownLoggedOnceAndRetriedByTheWatchEveryTenSeconds)
{
    // Every capture start fails with -201 until the test sets this back to 0.
    sensors->startResult = -201;
    ASSERT_TRUE(station->start());
    const int logBefore = int(demo.folder.errorLog().size());
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_FALSE(station->fingerprintReader().engine().LeitorLigado);
    // The Leitor label shows the error text for the code, while Tpo still reads BIO ON.
    EXPECT_EQ(station->window().label(Screen::Label::Leitor), biometrics::Fingerprints::TextoErro(-201));
    EXPECT_EQ(station->window().label(Screen::Label::Tpo), QStringLiteral("BIO ON"));

    // Retries are paced on the station clock. At 9 s after the failure there is no new start; at
    // 10 s the second start comes, and the repeated failure adds no second log line.
    core::Clock::advance(9);
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_EQ(sensors->calls.count(QStringLiteral("startCapture")), 1);
    core::Clock::advance(1);
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_EQ(sensors->calls.count(QStringLiteral("startCapture")), 2);
    EXPECT_EQ(demo.folder.errorLog().size() - logBefore, 1);

    sensors->startResult = 0;
    // A start that succeeds switches the reader on and clears the failed-start time.
    core::Clock::advance(10);
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_TRUE(station->fingerprintReader().engine().LeitorLigado);
    EXPECT_FALSE(station->fingerprintReader().capture().lastFailedStart().isValid());
}

TEST_F(FingerprintStationTest, AnErrorInTheImageEventIsLoggedAndTheNextFingerIsRead)
{
    start();
    bool failOnce = true;
    // The sink throws on the first image event only; std::exchange turns failOnce off as it reads
    // it.
    station->fingerprintReader().fingerprints().setEventSink([&](const QString &text) {
        if (text == QStringLiteral("Evento: imagem capturada.") && std::exchange(failOnce, false))
            throw std::runtime_error("falha do leitor");
    });
    present(enrolledFinger());
    ASSERT_FALSE(demo.folder.errorLog().isEmpty());
    // The log line holds the exception text and the name of the handler that caught it.
    EXPECT_EQ(demo.folder.errorLog().last(), QStringLiteral("(0) falha do leitor :: GrFingerXCtrl1_ImageAcquired"));
    EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
    // After the error, the reading has ended, the background picture is hidden and the threshold
    // label shows the default of 32.
    EXPECT_TRUE(control(QStringLiteral("ImgFundo"))->isHidden());
    EXPECT_EQ(labelText(QStringLiteral("LblRig")), QStringLiteral("RIG: 32, 180º"));

    // The sensor is plugged again, and the next finger is identified and handed to TimerAchei as
    // usual.
    emit sensors->sensorPlugged(SensorId);
    present(enrolledFinger());
    EXPECT_TRUE(station->timer(Station::Timer::FingerFound).isActive());
    EXPECT_EQ(station->fingerprintReader().capture().CodigoIdentificado(), Staff);
}

// A terminal's image, loaded from its file, is identified and left to the terminal's server;
// a finger placed on the PC's sensor meanwhile is blocked and leaves its result alone.
TEST_F(FingerprintStationTest, ATerminalsImageTakesTheIdentificationStepsOnly)
{
    start();
    const QString file = demo.folder.file(QStringLiteral("bio_100326_100000.bmp"));
    demo.folder.writeFile(QStringLiteral("bio_100326_100000.bmp"), biometrics::engine::encodeBitmap(enrolledFinger()));
    // Whether the finger was refused is read when it was: the screen's clearing may hide it before
    // the terminal's image is identified on a slow machine.
    bool negadaWhenRefused = false;
    // The sink fires as the terminal's image is taken in, so the PC finger is placed then, and
    // lblNegada is read at that moment.
    station->fingerprintReader().fingerprints().setEventSink([&](const QString &text) {
        if (text != QStringLiteral("Evento: imagem capturada."))
            return;
        present(unknownFinger());
        negadaWhenRefused = negadaShown();
    });
    // With the terminal's image pending, loading the file starts its identification; 0 means the
    // file was loaded.
    station->fingerprintReader().engine().ImagemControlIDPendente = true;
    ASSERT_EQ(station->fingerprintReader().control().CarregaImagemArquivo(file), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !station->fingerprintReader().identification().searching(); }, 60000));

    // The result is left for the terminal through RetornoIdentificacaoImagem, with no TimerAchei,
    // no reading under way and no history row.
    EXPECT_FALSE(station->fingerprintReader().engine().ImagemControlIDPendente);
    EXPECT_EQ(station->fingerprintReader().engine().RetornoIdentificacaoImagem(), Staff);
    EXPECT_TRUE(negadaWhenRefused);
    EXPECT_FALSE(station->timer(Station::Timer::FingerFound).isActive());
    EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
    EXPECT_EQ(historyRows(QStringLiteral("ACESSO")), 0);
}

TEST_F(FingerprintStationTest, TwoReadersTakeTheEnrolmentSensorFromTheKeyOrFromTheNextFinger)
{
    // Two readers turn on the enrolment sensor set-up; the key is given in lower case and expected
    // back in upper case.
    demo.set(QStringLiteral("Uso 2 Futronics no acesso (SIM/NÃO)"), QStringLiteral("SIM"));
    demo.set(core::key::EnrolmentSensor.name(), QStringLiteral("futronic:9"));
    start();
    ASSERT_TRUE(station->timer(Station::Timer::EnrolmentSensorSetup).isActive());
    // One tick takes the sensor from the key and stops the set-up timer, with no warning shown.
    station->tick(Station::Timer::EnrolmentSensorSetup);
    EXPECT_FALSE(station->timer(Station::Timer::EnrolmentSensorSetup).isActive());
    EXPECT_EQ(station->fingerprintReader().engine().SENSOR_DE_CADASTRO, QStringLiteral("FUTRONIC:9"));
    EXPECT_TRUE(control(QStringLiteral("LblAvisoL"))->isHidden());

    // With neither key nor sensor, the set-up tick shows the warning, and the device start-up tick
    // keeps it.
    demo.set(core::key::EnrolmentSensor.name(), {});
    station->fingerprintReader().engine().SENSOR_DE_CADASTRO.clear();
    station->tick(Station::Timer::EnrolmentSensorSetup);
    EXPECT_FALSE(control(QStringLiteral("LblAvisoL"))->isHidden());
    station->tick(Station::Timer::DeviceStartup);
    EXPECT_FALSE(control(QStringLiteral("LblAvisoL"))->isHidden());

    // The next finger, on any sensor, becomes the enrolment sensor instead of being identified:
    // the warning goes, a message names the sensor, and no hand-off starts.
    present(enrolledFinger(), QStringLiteral("futronic:2"));
    EXPECT_TRUE(control(QStringLiteral("LblAvisoL"))->isHidden());
    EXPECT_EQ(station->fingerprintReader().engine().SENSOR_DE_CADASTRO, QStringLiteral("FUTRONIC:2"));
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("LEITOR DE CADASTRO CONFIGURADO\r\nFUTRONIC:2"));
    EXPECT_FALSE(station->timer(Station::Timer::FingerFound).isActive());
    EXPECT_FALSE(station->fingerprintReader().capture().LeituraEmAndamento());
}

TEST_F(FingerprintStationTest, TheWatchGivesTheReaderToTheEnrolmentProgramAndTakesItBack)
{
    using Signal = ReaderControl::SinalCadastrandoBiometria;
    start();
    ASSERT_TRUE(station->timer(Station::Timer::ReaderWatch).isActive());
    const struct
    {
        // Upper-case S gives the reader to the enrolment program (off); lower-case s or empty
        // takes it back. The repeated values check that a second tick with the same value keeps
        // the state.
        const char *value;
        bool on;
        const char *lblTpo;
    } cases[] = {{"S", false, "BIO OFF"},
                 {"s", true, "BIO ON"},
                 {"s", true, "BIO ON"},
                 {"S", false, "BIO OFF"},
                 {"", true, "BIO ON"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The watch reads the signal on each tick, so the key is written before the tick.
        core::SaveSetting(Signal::Application, Signal::Section, Signal::Key, QString::fromLatin1(c.value));
        station->tick(Station::Timer::ReaderWatch);
        EXPECT_EQ(station->fingerprintReader().engine().LeitorLigado, c.on);
        EXPECT_EQ(station->window().label(Screen::Label::Tpo), QString::fromLatin1(c.lblTpo));
    }
}

// In the mailbox the device word may be in any case; without a face device the command is
// refused on the screen.
TEST_F(FingerprintStationTest, AFaceCommandInTheMailboxIsTakenOnce)
{
    using Mailbox = ReaderControl::CaixaComandoFacial;
    start();
    core::SaveSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key,
                      QStringLiteral("cadastrar|face|A00001|ANA SOUZA"));
    // The first tick takes the lower-case command, refuses it on the screen because there is no
    // face device, and empties the mailbox. The second tick finds nothing, so no message comes
    // back.
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_EQ(station->window().mensagem(),
              QStringLiteral("COMANDO DISPONÍVEL SOMENTE PARA ACESSO FACIAL CONTROLID OU INTELBRAS"));
    station->window().lblMensagem()->clear();
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_EQ(station->window().mensagem(), QString());
    EXPECT_EQ(setting(Mailbox::Application, Mailbox::Section, Mailbox::Key), QString());
}

// A station on libfprint's virtual image sensor, the sensor plugged in before it starts, a staff
// finger enrolled and the sensor connected once the reader found it.
class FingerprintStationOnLibfprint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Plugged in before the station exists, so the sensor is already present when the reader
        // looks for it.
        virtualSensor.plugIn();
        station.emplace(noBroadcast(), 0);
        station->plugSensors(std::make_unique<biometrics::FprintSensors>());
        ASSERT_TRUE(station->start());
        const auto enrolled = biometrics::engine::extractTemplate(fingerImpression(1, 1));
        core::runQuery(QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, ?, 1)"),
                       {enrolled.bytes, Staff});
        // The watch tick switches the reader on. The label shows the sensor in brackets once the
        // backend reports it, and only then is the virtual device connected for images.
        station->tick(Station::Timer::ReaderWatch);
        const auto found = [&] {
            return station->window().label(Screen::Label::Leitor).startsWith(QStringLiteral("[VIRTUAL_IMAGE:"));
        };
        ASSERT_TRUE(QTest::qWaitFor(found, 10000));
        ASSERT_TRUE(virtualSensor.connect());
    }

    static int staffAccesses()
    {
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = 'ACESSO'")).toInt();
    }

    testing_support::DemoFolder demo;
    testing_support::VirtualImageSensor virtualSensor;
    // Optional, so the Station is built in SetUp after the sensor is plugged in; being the last
    // member, it is destroyed before virtualSensor and demo.
    std::optional<Station> station;
};

// The whole road: plugged, captured, identified, handed off on TimerAchei and decided.
TEST_F(FingerprintStationOnLibfprint, AFingerOnTheVirtualSensorIsDecidedEndToEnd)
{
    // The finger is offered until the staff access row appears, and then the reading must end
    // within 5 s.
    EXPECT_TRUE(virtualSensor.offerUntil(enrolledFinger(), [] { return staffAccesses() >= 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !station->fingerprintReader().capture().LeituraEmAndamento(); }, 5000));
}

// A second finger while the first one's search runs is refused with "COLISÃO BLOQUEADA"; the
// first is decided once its search ends.
TEST_F(FingerprintStationOnLibfprint, ASecondFingerDuringASearchShowsTheCollisionNotice)
{
    // The held pool keeps the first finger's search under way, so the second offer meets a running
    // search and must show lblNegada.
    std::optional<HeldSearches> held(std::in_place);
    biometrics::FingerprintIdentification &identification = station->fingerprintReader().identification();
    ASSERT_TRUE(virtualSensor.offerUntil(enrolledFinger(), [&] { return identification.searching(); }));
    EXPECT_TRUE(virtualSensor.offerUntil(enrolledFinger(), [&] { return !station->window().lblNegada()->isHidden(); }));
    EXPECT_TRUE(identification.searching());
    // Releasing the hold lets the first search finish, and its finger is decided with one access
    // row.
    held.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return staffAccesses() == 1; }, 10000));
}

TEST(FingerprintStationWatch, SwitchedOffItLeavesTheMailboxesAlone)
{
    testing_support::DemoFolder demo;
    demo.set(QStringLiteral("Desativar processo ON-OFF biométrico (SIM/NÃO)"), QStringLiteral("SIM"));
    Station station(noBroadcast(), 0);
    ASSERT_TRUE(station.start());
    // With the ON-OFF process switched off, the watch timer never starts and the reader stays off,
    // so no tick reads the mailboxes.
    EXPECT_FALSE(station.timer(Station::Timer::ReaderWatch).isActive());
    EXPECT_FALSE(station.fingerprintReader().engine().LeitorLigado);
}

} // namespace
