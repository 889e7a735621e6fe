/*
 * Exercises the station's start-up and its device controls on the demo folder. Each test writes
 * keys, plugs recording fakes or real peers, and only then calls start(). It then reads the shared
 * journal, the status line, the error log, the timers and the message text. The tests cover the
 * order in which device families start and how failed start-ups are summarised in the status line
 * and the error log. They also cover the command socket and remote releases, the Topdata loop and
 * its two-click close, and manual release routing. The fingerprint buffer and the face program's
 * mailbox signals on window activation are covered too.
 */
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "app/DeviceFakes.h"
#include "core/settings/ConfigStore.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingsArea.h"
#include "core/StationState.h"
#include "fakes/henry/HenryPeer.h"
#include "handoff/ReleaseDispatch.h"
#include "support/DemoFolder.h"
#include "turnstiles/henry/HenryDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QTextEdit>
#include <QUdpSocket>
#include <gtest/gtest.h>

using app_testing::faceMailbox;
using app_testing::Journal;
using core::Screen;

namespace {

// Writes the face mailbox setting directly, so a test can empty it and then see whether a later
// activation writes anything.
void setFaceMailbox(const QString &value)
{
    using handoff::FaceMailbox;
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, value);
}

// The station on the demo folder, started by each test once its keys and drivers are set.
class StationDevicesTest : public ::testing::Test
{
protected:
    // The station is built here but not started, so each test can set keys and plug drivers first.
    StationDevicesTest() { station = std::make_unique<Station>(noBroadcast(), 0); }

    // The window is shown before start() runs, as the activation and buffer-load tests expect.
    bool start()
    {
        station->window().show();
        return station->start();
    }
    core::MainWindow &window() { return station->window(); }
    QString infoExtra() { return window().label(Screen::Label::InfoExtra); }

    // Members are destroyed in reverse order, so the station goes before the journal and the demo
    // folder it uses.
    testing_support::DemoFolder demo;
    Journal journal;
    std::unique_ptr<Station> station;
};

TEST_F(StationDevicesTest, FamiliesStartInTheirOrderBetweenTheOtherSteps)
{
    // Every family's keys are set, including the non-numeric ports "abc" and "x"; start-up must
    // still succeed with no message box.
    const QList<std::pair<const char *, const char *>> keys = {
        {"Uso 2 Futronics no acesso (SIM/NÃO)", "SIM"},
        {"IP da catraca Henry 8x", "10.0.0.1"},
        {"Porta de comunicação (Padrão 3000)", "3000"},
        {"IP da catraca Toletus Biometrica", "10.0.0.2"},
        {"IP da catraca Control ID", "10.0.0.3"},
        {"Porta de conexão principal (padrão 3001)", "abc"},
        {"IP da catraca caso tenha coletor separado", "10.0.0.4"},
        {"Senha para utilização de catraca TUPA TCP (730458)", "730458"},
        {"IP Tecnibra", "10.0.0.5"},
        {"Porta Tecnibra", "x"},
        {"IP da catraca SystemTec", "10.0.0.6"},
        {"Porta de comunicação SystemTec", "4000"},
        {"IP da catraca Intelbras", "10.0.0.7"},
        {"Porta local Intelbras", "8000"},
        {"Usuario Intelbras", "\" admin\""}, // blanks at an end are written between quotes
        {"Senha Intelbras", "\"SeGredo \""},
    };
    for (const auto &[key, value] : keys)
        demo.set(QString::fromUtf8(key), QString::fromUtf8(value));
    // The license's CheckIn value ' Unidade1 ' must become the suffix "unidade1", trimmed and
    // lower-cased.
    demo.execute(QStringLiteral("UPDATE \"licença\" SET CheckIn = ' Unidade1 '"));

    using handoff::DeviceFamily;
    app_testing::RecordingDevice henry(QStringLiteral("henry"), journal), toletus(QStringLiteral("toletus"), journal),
        controlId(QStringLiteral("controlid"), journal), tupa(QStringLiteral("tupa"), journal),
        tecnibra(QStringLiteral("tecnibra"), journal), systemTech(QStringLiteral("systemtech"), journal),
        intelbras(QStringLiteral("intelbras"), journal);
    // Each recording fake is plugged under its family, so start() journals "<name> start" instead
    // of reaching a real turnstile.
    for (const auto &[family, device] :
         QList<std::pair<DeviceFamily, devices::Device *>>{{DeviceFamily::Henry, &henry},
                                                           {DeviceFamily::Toletus, &toletus},
                                                           {DeviceFamily::ControlId, &controlId},
                                                           {DeviceFamily::Tupa, &tupa},
                                                           {DeviceFamily::Tecnibra, &tecnibra},
                                                           {DeviceFamily::SystemTech, &systemTech},
                                                           {DeviceFamily::Intelbras, &intelbras}})
        station->plugDevice(family, *device);
    app_testing::FakeFingerprints fingerprints(journal);
    app_testing::FakeCheckin checkin(journal);
    station->plugFingerprintEngine(&fingerprints);
    station->plugCheckinStore(checkin);
    ASSERT_TRUE(start());

    // The check-in connect and disconnect fall between Control iD and Tupã, and the buffer is
    // cleared just before Intelbras starts.
    const Journal expected = {
        QStringLiteral("TimerAtiva2"),      QStringLiteral("henry start"),       QStringLiteral("toletus start"),
        QStringLiteral("controlid start"), // the separate collector with it
        QStringLiteral("ConectaCheckin 0"), QStringLiteral("DesconectaCheckin"), QStringLiteral("tupa start"),
        QStringLiteral("tecnibra start"),   QStringLiteral("systemtech start"),  QStringLiteral("clearBuffer"),
        QStringLiteral("intelbras start"),
    };
    // Only the leading entries are compared, so calls journaled after these do not matter.
    EXPECT_EQ(journal.mid(0, expected.size()), expected);
    const core::StationState &state = station->stationState();
    EXPECT_TRUE(state.CheckinAtivo);
    EXPECT_EQ(state.SufixoCheckin, QStringLiteral("unidade1"));
    EXPECT_TRUE(station->timer(Station::Timer::DeviceStartup).isActive());
    EXPECT_TRUE(demo.boxes.isEmpty());
}

// The Tupã component's library is not in the program folder.
TEST_F(StationDevicesTest, AConfiguredFamilyThatCannotStartSaysSoAndTheStartUpGoesOn)
{
    // The Tupã password switches that family on while its library is absent, and a blank CheckIn
    // leaves check-in off.
    demo.set(QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)"), QStringLiteral("730458"));
    demo.execute(QStringLiteral("UPDATE \"licença\" SET CheckIn = '   '"));
    ASSERT_TRUE(start());
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("Catraca Tupã: biblioteca "))) << infoExtra().toStdString();
    EXPECT_TRUE(infoExtra().endsWith(QStringLiteral("libComunicador.so não encontrada"))) << infoExtra().toStdString();
    EXPECT_FALSE(station->stationState().CheckinAtivo);
    EXPECT_TRUE(window().findChild<QWidget *>(QStringLiteral("Picture3"))->isHidden());
    EXPECT_TRUE(station->timer(Station::Timer::DeviceStartup).isActive());
}

// Problems of both phases of the start-up: the status line ends with their summary, the first
// problem and how many more the error log has, which a device's line of the start does not cover.
TEST_F(StationDevicesTest, TheStartUpsSummaryCountsTheDevicesProblemsAndStaysOnTheStatusLine)
{
    demo.set(QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)"), QStringLiteral("730458"));
    // Fotos points at a missing folder, and the appended section puts "Nro da Catraca" outside its
    // place.
    demo.set(QStringLiteral("Fotos"), demo.folder.file(QStringLiteral("sem-fotos/")));
    demo.folder.appendToFile(QStringLiteral("acesso.ini"), "[Outra]\r\nNro da Catraca=7\r\n");
    ASSERT_TRUE(start());

    // The summary opens with the misplaced key and counts the two other problems, the photo folder
    // and the library.
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("Configuração fora do lugar e não lida: \"Nro da Catraca\"")))
        << infoExtra().toStdString();
    EXPECT_TRUE(infoExtra().endsWith(QStringLiteral(" [e mais 2 no log de erros]"))) << infoExtra().toStdString();
    const QStringList logged = demo.folder.errorLog();
    EXPECT_EQ(logged.filter(QStringLiteral("Pasta das fotos não encontrada")).size(), 1);
    EXPECT_EQ(logged.filter(QStringLiteral("libComunicador.so não encontrada")).size(), 1);
}

// Five problems: a key out of its place, two missing folders on one line, a missing library and
// a Henry controller that refuses the station. The summary counts the log's lines, the device's
// repeated retries leave it in place (its tool tip too), and the device's line names its keys
// and address.
TEST_F(StationDevicesTest, TheSummaryCountsTheLogAndADevicesRetriesDoNotReplaceIt)
{
    // The Henry peer refuses connections, so the driver fails and schedules retries.
    fakes::HenryPeer henry;
    henry.refuseConnections();
    demo.set(QStringLiteral("IP da catraca Henry 8x"), QStringLiteral("127.0.0.1"));
    demo.set(QStringLiteral("Porta de comunicação (Padrão 3000)"), QString::number(henry.port()));
    demo.set(QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)"), QStringLiteral("730458"));
    demo.set(QStringLiteral("Fotos"), demo.folder.file(QStringLiteral("sem-fotos/")));
    // A second missing folder; together with Fotos this is reported on one log line.
    demo.set(QStringLiteral("Liberação"), demo.folder.file(QStringLiteral("sem-liberacao/")));
    demo.folder.appendToFile(QStringLiteral("acesso.ini"), "[Outra]\r\nNro da Catraca=7\r\n");
    // The log starts empty, so every line counted comes from this start-up.
    ASSERT_TRUE(demo.folder.errorLog().isEmpty());
    ASSERT_TRUE(start());
    auto *driver = dynamic_cast<turnstiles::HenryDriver *>(station->device(handoff::DeviceFamily::Henry));
    ASSERT_NE(driver, nullptr);
    // Once the reconnect timer is armed, the first failure has been handled and logged.
    ASSERT_TRUE(QTest::qWaitFor([driver] { return driver->reconnectTimer().isActive(); }));

    const QString first = QStringLiteral("Configuração fora do lugar e não lida: \"Nro da Catraca\"");
    // The summary must end with the log's size minus the one line it shows (for example 5 lines
    // give "e mais 4"), and its tool tip must equal its text.
    const auto summaryCountsTheLog = [&] {
        const QStringList logged = demo.folder.errorLog();
        EXPECT_TRUE(infoExtra().startsWith(first)) << infoExtra().toStdString();
        EXPECT_TRUE(infoExtra().endsWith(QStringLiteral(" [e mais %1 no log de erros]").arg(logged.size() - 1)))
            << infoExtra().toStdString() << "\n"
            << logged.join(u'\n').toStdString();
        EXPECT_EQ(window().statusLabel(Screen::Label::InfoExtra)->toolTip(), infoExtra());
        return logged;
    };
    const QStringList logged = summaryCountsTheLog();
    EXPECT_GE(logged.size(), 5);
    const QStringList henryLines = logged.filter(QStringLiteral("Erro henry 8x"));
    // The controller's failure gives one log line, naming its address and the two keys with their
    // section.
    ASSERT_EQ(henryLines.size(), 1);
    EXPECT_TRUE(henryLines.first().contains(QStringLiteral("{127.0.0.1:%1}").arg(henry.port())))
        << henryLines.first().toStdString();
    EXPECT_TRUE(
        henryLines.first().contains(QStringLiteral("(chaves \"IP da catraca Henry 8x\" e \"Porta de comunicação "
                                                   "(Padrão 3000)\" da seção \"Geral\" em ")))
        << henryLines.first().toStdString();

    // Each retry is forced: the timer is stopped, its timeout signal is emitted at once, and the
    // test waits for the driver to arm it again.
    for (int retry = 0; retry < 3; ++retry) {
        driver->reconnectTimer().stop();
        QMetaObject::invokeMethod(&driver->reconnectTimer(), "timeout");
        ASSERT_TRUE(QTest::qWaitFor([driver] { return driver->reconnectTimer().isActive(); }));
    }
    // After three retries the summary still starts with the misplaced key, and its count again
    // matches the log.
    summaryCountsTheLog();
}

TEST_F(StationDevicesTest, ALibDatagramOnLoopbackReleasesAsTheToolbarDoes)
{
    ASSERT_TRUE(start());
    // A nonzero port means the command socket is open on loopback.
    ASSERT_NE(station->commandPort(), 0);
    EXPECT_TRUE(station->timer(Station::Timer::RemoteReleasePoll).isActive());

    QUdpSocket sender;
    // A "LIB" datagram must set the current person to LIVRE and show the remote release message,
    // as the toolbar does.
    sender.writeDatagram("LIB", QHostAddress::LocalHost, station->commandPort());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return station->releaseContext().codigoPessoaAtual() == QStringLiteral("LIVRE"); }, 5000));
    EXPECT_EQ(window().mensagem(), QStringLiteral("LIBERAÇÃO REMOTA"));
}

TEST_F(StationDevicesTest, WithTransmissionOffNoCommandSocketIsOpenedButRemoteReleasesArePolled)
{
    // With transmission off, the command port stays 0 while the remote release poll still runs.
    demo.set(QStringLiteral("Desativar transmissão Rodozor (SIM/NÃO)"), QStringLiteral("SIM"));
    ASSERT_TRUE(start());
    EXPECT_EQ(station->commandPort(), 0);
    EXPECT_TRUE(station->timer(Station::Timer::RemoteReleasePoll).isActive());
}

TEST_F(StationDevicesTest, Timer1StartsTheTopdataLoopOnItsFirstTickOnly)
{
    demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QStringLiteral("SIM"));
    app_testing::FakeTopdata topdata(journal);
    station->plugDevice(handoff::DeviceFamily::Topdata, topdata);
    ASSERT_TRUE(start());
    // Two ticks give a single Command1: only the first tick starts the loop.
    station->tick(Station::Timer::DeviceStartup);
    station->tick(Station::Timer::DeviceStartup);
    EXPECT_EQ(journal, Journal{QStringLiteral("Command1")});
}

TEST_F(StationDevicesTest, WithoutTheInnerLibraryTheFirstTickSaysSo)
{
    demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QStringLiteral("SIM"));
    // With the Topdata key on and libEasyInner.so absent, the first tick shows the failure, names
    // the library's path and ends with exit code -1.
    demo.set(QStringLiteral("Sentido de liberação (H/AH/BI)"), QStringLiteral("H"));
    ASSERT_TRUE(start());
    station->tick(Station::Timer::DeviceStartup);
    EXPECT_EQ(window().mensagem(), QStringLiteral("FALHA NA COMUNICAÇÃO TOP DATA TCP-IP"));
    EXPECT_EQ(infoExtra(), QStringLiteral("Catraca Topdata: biblioteca %1 não encontrada")
                               .arg(demo.folder.file(QStringLiteral("libEasyInner.so"))));
    EXPECT_EQ(demo.exitCode, -1);
}

// Button 1: Tupã first, then an external release (without Control iD), then Control iD, else the
// release dispatch.
TEST_F(StationDevicesTest, ManualReleaseIsRoutedByTheConfiguredDevices)
{
    ASSERT_TRUE(start());
    app_testing::RecordingDevice tupa(QStringLiteral("tupa"), journal);
    app_testing::RecordingDevice controlId(QStringLiteral("controlid"), journal);
    // The two display lines that a manual release sends to the device after the word "manual".
    const QString lines = QStringLiteral(" [ACESSO          ][LIBERADO        ]");
    const struct
    {
        const char *name;
        bool tupaTurnstile;
        const char *externalKey;
        bool controlIdTerminal;
        Journal devices;
        bool dispatched;
        bool livre;
        // Tupã wins even when the external key is set. Control iD is used without it. With
        // neither, the dispatch sets LIVRE and arms the timeout. With the external key but no
        // Tupã, the release is dispatched without LIVRE and with the external message.
        const char *message;
    } cases[] = {
        {"tupa", true, "SIM", true, {QStringLiteral("tupa manual") + lines}, false, false, "LIBERAÇÃO REMOTA"},
        {"control id", false, "", true, {QStringLiteral("controlid manual") + lines}, false, false, "LIBERAÇÃO REMOTA"},
        {"dispatch", false, "", false, {}, true, true, "LIBERAÇÃO REMOTA"},
        {"external",
         false,
         "SIM",
         true,
         {}, // the external release leaves Control iD out
         true,
         false,
         "LIBERAÇÃO REMOTA EXTERNA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The key is rewritten on each pass; an empty value leaves external release off.
        demo.set(QStringLiteral("Usar liberação externa (SIM/NÃO)"), QString::fromUtf8(c.externalKey));
        handoff::ReleaseDispatch &dispatch = station->releaseDispatch();
        dispatch.plug(handoff::DeviceFamily::Tupa, c.tupaTurnstile ? &tupa : nullptr);
        dispatch.plug(handoff::DeviceFamily::ControlId, c.controlIdTerminal ? &controlId : nullptr);
        journal.clear();
        // The current person and the timeout are reset, so each case's results come from its own
        // trigger only.
        station->releaseContext().setCodigoPessoaAtual({});
        station->timer(Station::Timer::ReleaseTimeout).stop();

        // The button is enabled on each pass, so the trigger reaches the handler whatever state
        // earlier steps left.
        window().fechaButton(1)->setEnabled(true);
        window().fechaButton(1)->trigger();

        EXPECT_EQ(journal, c.devices);
        EXPECT_EQ(station->timer(Station::Timer::ReleaseTimeout).isActive(), c.dispatched);
        EXPECT_EQ(station->releaseContext().codigoPessoaAtual() == QStringLiteral("LIVRE"), c.livre);
        EXPECT_FALSE(station->releaseContext().liberacaoBio());
        EXPECT_EQ(window().mensagem(), QString::fromUtf8(c.message));
    }
    // Only the leading 41 characters are compared, the Tupã entry with its date and time; the rest
    // of the line is not checked.
    EXPECT_EQ(infoExtra().left(41), QStringLiteral("Liberação manual tupã 10/03/2026 10:00:00"));
}

// Button 1 whose one device throws: the person at the PC is told the turnstile was not released.
TEST_F(StationDevicesTest, AManualReleaseThatReachedNoTurnstileSaysSo)
{
    ASSERT_TRUE(start());
    using handoff::DeviceFamily;
    for (const DeviceFamily family : {DeviceFamily::Tupa, DeviceFamily::ControlId, DeviceFamily::Henry}) {
        // The true flag makes this recording device throw when it is used.
        app_testing::RecordingDevice unreachable(QStringLiteral("device"), journal, true);
        handoff::ReleaseDispatch &dispatch = station->releaseDispatch();
        dispatch.plug(family, &unreachable);

        window().fechaButton(1)->setEnabled(true);
        window().fechaButton(1)->trigger();

        EXPECT_EQ(window().mensagem(), QStringLiteral("CATRACA NÃO LIBERADA"));
        // Unplugging leaves the next family's device as the only one plugged.
        dispatch.plug(family, nullptr);
    }
}

TEST_F(StationDevicesTest, ReloadingTheTemplatesEmptiesTheBufferAndLoadsItAgain)
{
    app_testing::FakeFingerprints fingerprints(journal);
    station->plugFingerprintEngine(&fingerprints);
    ASSERT_TRUE(start());
    journal.clear();
    // The toolbar's button 3 signal is emitted directly; the buffer must be cleared before it is
    // loaded again.
    emit station->window().fechaButtonClicked(3);
    EXPECT_EQ(journal, (Journal{QStringLiteral("clearBuffer"), QStringLiteral("loadBuffer")}));
    EXPECT_EQ(window().mensagem(), QStringLiteral("CARREGANDO DIGITAIS NA MEMÓRIA, AGUARDE ..."));
}

TEST_F(StationDevicesTest, CloseWithATopdataTurnstileSendsItOfflineFirstAndClosesOnTheSecondClick)
{
    demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QStringLiteral("SIM"));
    app_testing::FakeTopdata topdata(journal);
    station->plugDevice(handoff::DeviceFamily::Topdata, topdata);
    ASSERT_TRUE(start());
    journal.clear();

    // The first click only sends the Inner offline, and the program keeps running.
    window().fechaButton(6)->trigger();
    EXPECT_EQ(journal, Journal{QStringLiteral("offline")});
    EXPECT_EQ(infoExtra(), QStringLiteral("Inner 3 comando offline"));
    EXPECT_FALSE(core::programEnded());

    // The second click stops the Inner, closes its port and exits with code 0.
    window().fechaButton(6)->trigger();
    EXPECT_EQ(journal, (Journal{QStringLiteral("offline"), QStringLiteral("PararInner"),
                                QStringLiteral("FecharPortaComunicacao")}));
    EXPECT_EQ(demo.exitCode, 0);
}

TEST_F(StationDevicesTest, CloseWithoutTopdataUnloadsAtOnce)
{
    ASSERT_TRUE(start());
    window().fechaButton(6)->trigger();
    EXPECT_EQ(demo.exitCode, 0);
}

TEST_F(StationDevicesTest, SavePositionWritesTheWindowPlaceInTwips)
{
    ASSERT_TRUE(start());
    // At 15 twips per pixel, y 30 is saved as Top 450 and x 20 as Left 300.
    window().move(20, 30);
    window().fechaButton(2)->trigger();
    EXPECT_EQ(core::LeIni(core::GeneralSection, QStringLiteral("Top do formPrincipal")), QStringLiteral("450"));
    EXPECT_EQ(core::LeIni(core::GeneralSection, QStringLiteral("Left do formPrincipal")), QStringLiteral("300"));
}

TEST_F(StationDevicesTest, CheckinLabelOpensItsDialogAndRich1DoubleClickCopiesTheLog)
{
    app_testing::FakeCheckin checkin(journal);
    station->plugCheckinStore(checkin);
    ASSERT_TRUE(start());
    journal.clear();

    // Clicking the check-in label opens the check-in store's configuration dialog.
    QTest::mouseClick(window().findChild<QLabel *>(QStringLiteral("LblCheckin")), Qt::LeftButton);
    EXPECT_EQ(journal, Journal{QStringLiteral("FormCfgAG")});

    window().setLogBoxesVisible(true);
    window().addLogLine(1, QStringLiteral("linha 1"));
    window().addLogLine(1, QStringLiteral("linha 2"));
    // A double-click copies the log with the newest line first.
    QTest::mouseDClick(window().rich(1)->viewport(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("linha 2\nlinha 1"));
}

// Only the station's own windows take and give back the activation; another program does not.
TEST_F(StationDevicesTest, ActivationAmongTheStationsWindowsSignalsTheFaceProgram)
{
    app_testing::FakeFingerprints fingerprints(journal);
    station->plugFingerprintEngine(&fingerprints);
    ASSERT_TRUE(start());
    // The face program counts as started, so activations write to its mailbox.
    station->stationState().ProgramaFaceIniciado = true;

    QDialog ownBox(&window());
    ownBox.show();
    QApplication::setActiveWindow(&ownBox);
    // Activating the station's own dialog writes PARE; returning to the main window writes PRONTO.
    EXPECT_EQ(faceMailbox(), QStringLiteral("PARE"));
    QApplication::setActiveWindow(&window());
    EXPECT_EQ(faceMailbox(), QStringLiteral("PRONTO"));

    // With the mailbox emptied, an activation that comes from no station window leaves it empty.
    setFaceMailbox({});
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&window());
    EXPECT_EQ(faceMailbox(), QString());

    QApplication::setActiveWindow(&ownBox);
    QApplication::setActiveWindow(&window());
    // Repeated activations start the template load once only.
    EXPECT_EQ(journal.count(QStringLiteral("TimerBufDig")), 1);
}

// What a window manager that is not there would do: the window is never activated.
class NoActivation : public QObject
{
protected:
    // Returning true swallows every WindowActivate, so the window is never activated.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::WindowActivate; }
};

// Without a window manager nothing may ever activate the window: the buffer load starts once
// it shows, shown before the start-up's end or after it, and once only.
TEST_F(StationDevicesTest, TheBufferLoadStartsOnceTheWindowShowsThoughNothingActivatesIt)
{
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst);
        // A fresh station on each pass, reset at the end before the next one is built.
        station = std::make_unique<Station>(noBroadcast(), 0);
        journal.clear();
        app_testing::FakeFingerprints fingerprints(journal);
        station->plugFingerprintEngine(&fingerprints);
        NoActivation noActivation;
        window().installEventFilter(&noActivation);
        // Each show processes pending events and then clears the active window, so nothing can
        // count as an activation.
        const auto show = [this] {
            window().show();
            QCoreApplication::processEvents();
            QApplication::setActiveWindow(nullptr);
        };
        if (shownFirst)
            show();
        ASSERT_TRUE(station->start());
        show();
        window().hide();
        show();
        // Whether the window is shown before start() or only after, and across a hide and a second
        // show, the load starts exactly once.
        EXPECT_EQ(journal.count(QStringLiteral("TimerBufDig")), 1);
        station.reset();
    }
}

} // namespace

// The station's own engine: the first activation loads the enrolled templates into memory,
// and the toolbar reloads them.
TEST_F(StationDevicesTest, TheFingerprintBufferLoadsAfterTheFirstActivationAndReloads)
{
    demo.set(QStringLiteral("Usar as digitais em buffer (SIM/NÃO)"), QStringLiteral("SIM"));
    // Two templates are enrolled, so the first load reports 2.
    for (const char *code : {"A00001", "U00002"})
        demo.execute(QStringLiteral("INSERT INTO Biometrics (template, identificador) VALUES (x'00', '%1')")
                         .arg(QLatin1String(code)));
    ASSERT_TRUE(start());
    QApplication::setActiveWindow(&window());
    // The first activation arms the load timer; the tick below runs the load at once.
    ASSERT_TRUE(station->timer(Station::Timer::TemplateBufferLoad).isActive());

    const auto loaded = [this] {
        // Loading runs in the background; the wait allows up to 60 s for it to end.
        return QTest::qWaitFor([this] { return !station->fingerprintReader().fingerprints().bufferLoading(); },
                               60000);
    };
    station->tick(Station::Timer::TemplateBufferLoad);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(window().mensagem().trimmed(), QStringLiteral("2 DIGITAIS CARREGADAS NA MEMÓRIA"));
    EXPECT_TRUE(window().fechaButton(3)->isEnabled());

    // After one template is deleted, the reload from button 3 reports 1.
    demo.execute(QStringLiteral("DELETE FROM Biometrics WHERE identificador = 'U00002'"));
    window().fechaButton(3)->trigger();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(station->fingerprintReader().fingerprints().TopoBufferDigitais(), 0);
    EXPECT_EQ(window().mensagem().trimmed(), QStringLiteral("1 DIGITAIS CARREGADAS NA MEMÓRIA"));
}
