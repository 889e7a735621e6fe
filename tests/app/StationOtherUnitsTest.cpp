/*
 * Runs the demo station with the multi-unit integration on, against group tables on a scratch
 * MariaDB reached through a relay, with a fake Tecnibra controller as its turnstile. The fixture
 * seeds the tables, installs a modal answerer that drives the loading window and records other
 * boxes, then builds and starts the station at a fixed clock and keeps the status line it shows.
 * The helpers read the remote rows, the local history and the fingerprint identification result,
 * and end each access before the next. The tests cover other units' PINs, fingers and cards,
 * remote logging, decisions made against the data centre as it is now, the copy used while it is
 * away, and the background reload after a failed start-up load.
 */
#include "app/NoBroadcast.h"
#include "biometrics/FingerFixtures.h"
#include "biometrics/datacentre/DataCenterFixture.h"
#include "turnstiles/tecnibra/TecnibraKeys.h"

#include "app/Station.h"
#include "biometrics/FormCarregaDigitais.h"
#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/Startup.h"
#include "fakes/tecnibra/TecnibraPeer.h"
#include "handoff/ReleaseContext.h"
#include "support/DemoFolder.h"
#include "support/QStringPrinters.h"
#include "support/TcpRelay.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <optional>

namespace {

using biometrics_testing::fingerTemplate;
using datacentre_testing::MariaDbScratch;

// The demo station with the multi-unit integration on, its group's tables on the run's
// MariaDB (reached through a relay that can go away): members and a trainer of the unit NORTE,
// each with a synthetic finger.
class StationOtherUnitsTest : public ::testing::Test
{
protected:
    // awayDuringLoad: the data centre goes away once the start-up has found its table, as the
    // loading window starts.
    explicit StationOtherUnitsTest(bool awayDuringLoad = false)
    {
        using testing_support::MariaDbServer;
        // The station is sent to the relay's port, not the server's, so relay.goAway() cuts only
        // the station off while the test keeps its direct connection.
        demo.set(core::key::DataCenterHost.name(), QStringLiteral("127.0.0.1:%1").arg(relay.port()));
        demo.set(core::key::DataCenterUser.name(), MariaDbServer::User);
        demo.set(core::key::DataCenterPassword.name(), MariaDbServer::Password);
        demo.set(core::key::DataCenterDatabase.name(), remote.name());
        // The unit name ' Centro ' has spaces and mixed case; the tests still expect the CENTRO
        // row left out and "CENTRO" in the remote log's action.
        demo.execute(
            QStringLiteral("UPDATE \"licença\" SET Integracao = 1, BancoDeDados = 'Grupo', empresa = ' Centro '"));
        demo.execute(QStringLiteral("UPDATE \"configurações_2\" SET NumIntegr = 7"));
        demo.set(turnstiles::key::TecnibraAddress.name(), QStringLiteral("127.0.0.1"));
        demo.set(turnstiles::key::TecnibraPort.name(), QString::number(controller.port()));
        // Both dates are compared with the clock fixed at builtDay, 10:00: valid lies after it,
        // expired before it.
        const QDate valid(2099, 12, 31);
        const QDate expired(2000, 1, 1);

        remote.exec(QStringLiteral("CREATE TABLE grupo_digitais (template BLOB, codaluno INT, id_Sede VARCHAR(20), "
                                   "Nome VARCHAR(100), vcto DATE, nome_sede VARCHAR(100), plano VARCHAR(50), "
                                   "controle VARCHAR(30), senha VARCHAR(20))"));
        remote.exec(
            QStringLiteral("CREATE TABLE grupo_perdigitais (template BLOB, codpersonal INT, id_Sede VARCHAR(20), "
                           "Nome VARCHAR(100), vcto DATE, nome_sede VARCHAR(100), plano VARCHAR(50))"));
        remote.exec(
            QStringLiteral("CREATE TABLE grupo_log (unidade_aluno VARCHAR(20), codaluno INT, data_hora VARCHAR(16), "
                           "acao VARCHAR(200))"));
        remote.exec(QStringLiteral("CREATE TABLE grupo_perlog (unidade_personal VARCHAR(20), codpersonal INT, "
                                   "data_hora VARCHAR(16), acao VARCHAR(200))"));
        // Columns in order: template, codaluno, id_Sede 'N1', Nome, vcto, nome_sede, plano
        // 'MENSAL', controle, senha.
        const QString member =
            QStringLiteral("INSERT INTO grupo_digitais VALUES (?, ?, 'N1', ?, ?, ?, 'MENSAL', ?, ?)");
        // Member 71 holds the card 1234567890 and the PIN 987001; the apostrophe in the name is
        // expected to be gone from the history row ("JOÃO DÁVILA").
        remote.exec(member, {fingerTemplate(1, 1), 71, QStringLiteral("JOÃO D'ÁVILA"), valid, QStringLiteral("NORTE"),
                             QStringLiteral("1234567890"), QStringLiteral("987001")});
        // Expired member 72 with PIN 987002 is still loaded; the expiry is decided at the access
        // ("ALUNO VENCIDO").
        remote.exec(member, {fingerTemplate(2, 1), 72, QStringLiteral("VENCIDA"), expired, QStringLiteral("NORTE"),
                             QString(), QStringLiteral("987002")});
        // A row of the station's own unit: the start-up must not load it, so its finger later
        // identifies as "0".
        remote.exec(member, {fingerTemplate(3, 1), 73, QStringLiteral("DAQUI"), valid, QStringLiteral("CENTRO"),
                             QString(), QStringLiteral("987003")});
        // Trainer 81 lives in the trainers' table and logs to grupo_perlog, not grupo_log.
        remote.exec(QStringLiteral("INSERT INTO grupo_perdigitais VALUES (?, 81, 'N1', 'TREINADOR', ?, 'NORTE', 'P')"),
                    {fingerTemplate(4, 1), valid});

        // The loading window runs as it would on screen: its first tick loads.
        core::setModalAnswerer([this, awayDuringLoad](QDialog &dialog) {
            // The loading window is answered by calling its first tick directly and returning its
            // result as the dialog's; with awayDuringLoad the relay drops just before that tick,
            // after the start-up has found the table.
            if (auto *form = qobject_cast<biometrics::FormCarregaDigitais *>(&dialog)) {
                if (awayDuringLoad)
                    relay.goAway();
                form->Timer1_Timer();
                return form->result();
            }
            // Any other box has its text kept in demo.boxes, so tests can require that none
            // appeared, and is answered OK.
            if (auto *text = dialog.findChild<QLabel *>(QStringLiteral("LblTexto")))
                demo.boxes.append({QString(), text->text()});
            return int(core::MsgBoxOk);
        });
        // Built only after the answerer is set, so every box the start-up raises goes through it.
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        started = station->start();
        // The clock is fixed only after a successful start, which makes the access stamps and the
        // expiry checks repeatable.
        if (started)
            core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        // Taken right after the start-up, before any reload can change the label.
        bufferIndex = station->window().statusLabel(core::Screen::Label::InfoExtra)->text();
    }

    // Each row becomes its first four columns joined by '|', e.g. "N1|71|<stamp>|ACESSO LIB -
    // CENTRO"; a failed query returns an empty list.
    QStringList remoteRows(const QString &table) const
    {
        QSqlQuery query(remote.connection());
        QStringList found;
        if (query.exec(QStringLiteral("SELECT * FROM ") + table))
            while (query.next())
                found << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                     query.value(3).toString()}
                             .join(QLatin1Char('|'));
        return found;
    }

    // Remote rows may arrive after the access that caused them has returned, so this polls for up
    // to 5 s until at least count rows exist.
    bool waitForRows(const QString &table, int count) const
    {
        return QTest::qWaitFor([&] { return remoteRows(table).size() >= count; }, 5000);
    }

    // The newest local history row by rowid, the one the last access wrote.
    QString lastHistory() const
    {
        return core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid DESC LIMIT 1"))
            .toString();
    }

    // Ends the open access so the next one is taken as new, then moves the fixed clock on by 60 s:
    // from 10:00 the next access is stamped 10:01.
    void endAccess()
    {
        station->tick(Station::Timer::ReleaseTimeout);
        core::Clock::advance(60);
    }

    // Sets the engine's current template directly, skipping any capture, and returns what the
    // identification reports ("ACHEI" or "0"), or an empty string when no answer comes within 60
    // s.
    QString identify(const QByteArray &impression)
    {
        station->fingerprintReader().engine().TemplateAtual = impression;
        std::optional<QString> result;
        station->fingerprintReader().identification().Identify(
            [&result](const QString &found, int) { result = found; });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 60000));
        return result.value_or(QString());
    }

    // Members are built in this order: the demo folder before the station that reads it, remote
    // before the relay built from its port; the station, declared after them, is destroyed before
    // them.
    testing_support::DemoFolder demo;
    fakes::TecnibraPeer controller;
    MariaDbScratch remote;
    testing_support::ThreadedTcpRelay relay{remote.server().port};
    std::unique_ptr<Station> station;
    bool started = false;
    QString bufferIndex;
};

TEST_F(StationOtherUnitsTest, TheStartUpLoadsTheOtherUnitsOnly)
{
    ASSERT_TRUE(started);
    // Three rows loaded: members 71 and 72 and trainer 81 of NORTE; member 73 of CENTRO is left
    // out.
    EXPECT_EQ(bufferIndex, QStringLiteral("Índice do buffer = 3"));
    EXPECT_TRUE(demo.boxes.isEmpty());
}

TEST_F(StationOtherUnitsTest, AnotherUnitsPinReleasesAndLogsRemotelyUnlessExpired)
{
    ASSERT_TRUE(started);
    // The Tecnibra turnstile is the station's one way to a turnstile: its link is up first.
    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    // The expired member is refused and writes no row to grupo_log: the single remote row checked
    // below is member 71's.
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("987002"));
    EXPECT_TRUE(station->window().lblMensagem()->text().contains(QStringLiteral("ALUNO VENCIDO")));
    endAccess();

    // Taken after one endAccess, so it reads 10:01 of the fixed day, the time of the release that
    // follows.
    const QString stamp = core::Clock::now().toString(QStringLiteral("dd-MM-yyyy HH:mm"));
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("987001"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC 00071 JOÃO DÁVILA - NORTE")))
        << lastHistory().toStdString();
    EXPECT_TRUE(waitForRows(QStringLiteral("grupo_log"), 1));
    // Member 71 is logged under its own unit N1, with the station's unit CENTRO in the action.
    EXPECT_EQ(remoteRows(QStringLiteral("grupo_log")),
              QStringList{QStringLiteral("N1|71|") + stamp + QStringLiteral("|ACESSO LIB - CENTRO")});
}

TEST_F(StationOtherUnitsTest, AnotherUnitsFingerReleasesMembersAndTrainers)
{
    ASSERT_TRUE(started);
    // The Tecnibra turnstile is the station's one way to a turnstile: its link is up first.
    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    // The engine must initialize (result 0) before identify() can match anything.
    ASSERT_EQ(station->fingerprintReader().fingerprints().InitializeGrFinger(), 0);
    // A local person is set as current, so the check below shows that an other-unit release clears
    // it.
    station->releaseContext().setCodigoPessoaAtual(QStringLiteral("A00001")); // the last local person
    EXPECT_EQ(identify(fingerTemplate(1, 2)), QStringLiteral("ACHEI"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC 00071 "))) << lastHistory().toStdString();
    EXPECT_TRUE(station->releaseContext().codigoPessoaAtual().isEmpty()); // the parity keys no one
    endAccess();
    EXPECT_EQ(identify(fingerTemplate(4, 2)), QStringLiteral("ACHEI"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC PERSONAL 00081 TREINADOR - NORTE")))
        << lastHistory().toStdString();
    endAccess();
    EXPECT_EQ(identify(fingerTemplate(3, 2)), QStringLiteral("0")); // this unit's own row was not loaded

    EXPECT_TRUE(waitForRows(QStringLiteral("grupo_log"), 1));
    EXPECT_TRUE(waitForRows(QStringLiteral("grupo_perlog"), 1));
    // The trainer's release is logged under N1 with the personal code 81.
    EXPECT_TRUE(remoteRows(QStringLiteral("grupo_perlog")).first().startsWith(QStringLiteral("N1|81|")));
}

// The other unit's enrolment program changes a finger after the start-up loaded it: the finger is
// decided as the data centre holds it now, each change seen at the next placement.
TEST_F(StationOtherUnitsTest, AnotherUnitsFingerIsDecidedAsTheDataCentreHoldsItNow)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    ASSERT_EQ(station->fingerprintReader().fingerprints().InitializeGrFinger(), 0);
    const QString insertIara =
        QStringLiteral("INSERT INTO grupo_digitais VALUES (?, 76, 'N1', 'IARA', ?, 'NORTE', 'MENSAL', NULL, NULL)");
    // Each step changes the data centre, then places the same impression of the first finger;
    // result is the identification's answer and history the start of the last history row
    // expected.
    const struct
    {
        const char *name;
        QString statement;
        QVariantList values;
        QString result;
        QString history; // the last history row's start
    } steps[] = {
        {"unchanged", {}, {}, QStringLiteral("ACHEI"), QStringLiteral("REG AC 00071 JOÃO DÁVILA - NORTE")},
        {"given to another member",
         QStringLiteral("UPDATE grupo_digitais SET codaluno = 75, Nome = 'HUGO' WHERE codaluno = 71"),
         {},
         QStringLiteral("ACHEI"),
         QStringLiteral("REG AC 00075 HUGO - NORTE")},
        {"deleted",
         QStringLiteral("DELETE FROM grupo_digitais WHERE codaluno = 75"),
         {},
         QStringLiteral("0"),
         QStringLiteral("REG AC 00075 HUGO - NORTE")},
        {"enrolled again for another member",
         insertIara,
         {fingerTemplate(1, 1), QDate(2099, 12, 31)},
         QStringLiteral("ACHEI"),
         QStringLiteral("REG AC 00076 IARA - NORTE")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // The first step changes nothing and checks the release from the loaded copy.
        if (!step.statement.isEmpty())
            remote.exec(step.statement, step.values);
        // The impression was loaded for member 71 at start-up; any later answer shows that the
        // station asked the data centre.
        EXPECT_EQ(identify(fingerTemplate(1, 2)), step.result);
        EXPECT_TRUE(lastHistory().startsWith(step.history)) << lastHistory().toStdString();
        // Each step's access ends before the next, even a refused one.
        endAccess();
    }
    // Three releases, for 71, 75 and 76; the deleted finger's refusal adds no remote row.
    EXPECT_TRUE(waitForRows(QStringLiteral("grupo_log"), 3));
    EXPECT_EQ(remoteRows(QStringLiteral("grupo_log")).size(), 3);
    // The reassignment and the deletion are each logged exactly once.
    const QStringList log = demo.folder.errorLog();
    EXPECT_TRUE(log.filter(QStringLiteral("agora é de HUGO (aluno 75, NORTE) no DataCenter")).size() == 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("não está mais no DataCenter: recusada")).size() == 1)
        << log.join(u'\n').toStdString();
}

// The data centre away: the copy loaded at the start-up decides, and the error log says so.
TEST_F(StationOtherUnitsTest, AnotherUnitsFingerIsDecidedByTheCopyWhileTheDataCentreIsAway)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    ASSERT_EQ(station->fingerprintReader().fingerprints().InitializeGrFinger(), 0);
    // Gone before the placement: the finger can be decided only from the copy loaded at start-up.
    relay.goAway();
    EXPECT_EQ(identify(fingerTemplate(4, 2)), QStringLiteral("ACHEI"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC PERSONAL 00081 TREINADOR - NORTE")))
        << lastHistory().toStdString();
    const QStringList log = demo.folder.errorLog();
    EXPECT_EQ(log.filter(QStringLiteral("Digital de outra unidade de TREINADOR (personal 81, NORTE) não confirmada no "
                                        "DataCenter"))
                  .size(),
              1)
        << log.join(u'\n').toStdString();
}

TEST_F(StationOtherUnitsTest, ATecnibraCardOfAnotherUnitIsFoundInTheDataCentre)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    // As in the finger test, a release for another unit's person must leave no current local
    // person.
    station->releaseContext().setCodigoPessoaAtual(QStringLiteral("A00001")); // the last local person
    // The fake controller reports a read of card 1234567890, member 71's controle value in the
    // data centre.
    controller.send("01;1234567890;I;05\r");
    // The first line is the one seen when the link came up; the second is the station's reply to
    // the card.
    ASSERT_TRUE(controller.waitForLines(2));
    EXPECT_EQ(controller.lines().value(1), QByteArray("01;02;I;05;     ACESSO     ;    LIBERADO    ;"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC 00071 "))) << lastHistory().toStdString();
    EXPECT_TRUE(station->releaseContext().codigoPessoaAtual().isEmpty());
    EXPECT_TRUE(waitForRows(QStringLiteral("grupo_log"), 1));
}

class StationOtherUnitsAwayTest : public StationOtherUnitsTest
{
protected:
    // true makes the relay drop as the loading window ticks, so the start-up load fails.
    StationOtherUnitsAwayTest() : StationOtherUnitsTest(true) {}
};

// The data centre goes away while the start-up loads the other units: the station starts without
// them and says so on the status line, tries again in the background while the data centre is
// away, and once it is back loads them: another unit's PIN is recognised without a restart.
TEST_F(StationOtherUnitsAwayTest, TheOtherUnitsAreLoadedOnceTheDataCentreIsBack)
{
    ASSERT_TRUE(started);
    // No rows loaded, and the label says the other units are missing.
    EXPECT_TRUE(bufferIndex.startsWith(QStringLiteral("Índice do buffer = 0 [outras unidades não carregadas")))
        << bufferIndex.toStdString();
    EXPECT_TRUE(demo.boxes.isEmpty());
    // The failed load leaves this timer running; the test ticks it by hand instead of waiting.
    QTimer &retry = station->timer(Station::Timer::OtherUnitsReload);
    EXPECT_TRUE(retry.isActive());
    station->tick(Station::Timer::OtherUnitsReload);
    // A try made while the data centre is still away must leave the timer running again for the
    // next try.
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry.isActive(); }, 10000)) << "still away: the next try is due";
    EXPECT_EQ(station->stationState().QtdeDigitaisIntegracao, 0);

    ASSERT_TRUE(relay.comeBack());
    // With the relay back, one tick loads the three rows, updates the label and stops the timer.
    station->tick(Station::Timer::OtherUnitsReload);
    const QLabel *status = station->window().statusLabel(core::Screen::Label::InfoExtra);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == QStringLiteral("Índice do buffer = 3"); }, 10000))
        << status->text().toStdString();
    EXPECT_FALSE(retry.isActive());
    EXPECT_EQ(station->stationState().QtdeDigitaisIntegracao, 3);

    ASSERT_TRUE(controller.waitForConnections(1) && controller.waitForLines(1));
    // The PIN of member 71, unknown at start-up, is now recognised without a restart.
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("987001"));
    EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("REG AC 00071 JOÃO DÁVILA - NORTE")))
        << lastHistory().toStdString();
}

} // namespace
