#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "DeviceFakes.h"
#include "core/Clock.h"
#include "core/ModalSeam.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/window/MessageBox.h"
#include "handoff/ReleaseDispatch.h"
#include "prescription/FormConfirma.h"
#include "prescription/RecordingWorkoutPrinter.h"
#include "support/DemoFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The demo station with its member who has a workout prescription (PIN 000006), checked in
// direct mode, the recording printer plugged in.
class WorkoutCheckStationTest : public ::testing::Test
{
protected:
    WorkoutCheckStationTest()
    {
        // The demo's due dates follow the day it is built; the tests' clock stands still.
        demo.execute(
            QStringLiteral("UPDATE acesso SET datavencimento = '2026-04-30' WHERE Tipo = 'ALUNO' AND \"código\" = 6"));
        // What the start-up leaves in the check-in tolerances.
        for (const QString &index : {QStringLiteral("0"), QStringLiteral("1")})
            demo.set(QStringLiteral("Tolerancia checkin e agendamento ") + index, QStringLiteral("15"));
        core::setModalAnswerer([this](QDialog &dialog) {
            if (qobject_cast<prescription::FormConfirma *>(&dialog))
                ++forms;
            else if (const auto *notice = dialog.findChild<QLabel *>(QStringLiteral("lblAviso1A(0)")))
                notices.append(notice->text());
            return 0;
        });
    }

    bool start(core::FingerprintEngine *sensor = nullptr)
    {
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->plugWorkoutPrinter(printer);
        station->plugFingerprintEngine(sensor);
        station->window().show();
        return station->start();
    }

    // Fábio's PIN; the sixth digit decides. The access ends as the release timer would end it.
    void access()
    {
        QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000006"));
        EXPECT_TRUE(station->timer(Station::Timer::ReleaseTimeout).isActive())
            << station->window().lblMensagem()->text().toStdString();
        station->tick(Station::Timer::ReleaseTimeout);
    }

    int history(const QString &acao) const
    {
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = '6' AND \"ação\" = ?"),
                                {acao})
            .toInt();
    }

    testing_support::DemoFolder demo;
    testing_support::RecordingWorkoutPrinter printer;
    std::unique_ptr<Station> station;
    int forms = 0;
    QStringList notices; // lblAviso1A of each member window
};

TEST_F(WorkoutCheckStationTest, TheDaysWorkoutPrintsOnceAndTheMemberWindowSaysSo)
{
    ASSERT_TRUE(start());
    access();

    ASSERT_EQ(printer.sheets.size(), 1);
    EXPECT_EQ(printer.sheets.first().Treino, QStringLiteral("A - Peito e tríceps"));
    EXPECT_EQ(printer.sheets.first().Aluno, QStringLiteral("Fábio Nunes"));
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(history(QStringLiteral("FEITO O TREINO : ACESSO")), 1);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = 6")),
              QStringLiteral("aBCABC"));

    core::Clock::advance(60);
    access();

    EXPECT_EQ(printer.sheets.size(), 1);
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(notices,
              (QStringList{QStringLiteral("PRESCRIÇÃO IMPRESSA"), QStringLiteral("PRESCRIÇÃO JÁ IMPRESSA HOJE")}));
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO")), 2);
    EXPECT_TRUE(demo.folder.errorLog().isEmpty()) << demo.folder.errorLog().join(QLatin1Char('\n')).toStdString();
}

// A sheet printed for a release that reached no turnstile records no session: no history line,
// the sequence as it was, and the member's next try prints the same workout again.
TEST_F(WorkoutCheckStationTest, ASheetWhoseReleaseReachedNoTurnstileIsNotRecorded)
{
    ASSERT_TRUE(start());
    app_testing::Journal journal;
    app_testing::RecordingDevice unreachable(QStringLiteral("henry"), journal, true);
    station->releaseDispatch().plug(handoff::DeviceFamily::Henry, &unreachable);
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000006"));
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("CATRACA NÃO LIBERADA"));
    station->releaseDispatch().plug(handoff::DeviceFamily::Henry, nullptr);

    ASSERT_EQ(printer.sheets.size(), 1);
    EXPECT_EQ(history(QStringLiteral("FEITO O TREINO : ACESSO")), 0);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = 6")),
              QStringLiteral("ABCABC"));

    core::Clock::advance(60);
    access();
    ASSERT_EQ(printer.sheets.size(), 2);
    EXPECT_EQ(printer.sheets.last().Treino, QStringLiteral("A - Peito e tríceps"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("PRESCRIÇÃO IMPRESSA")});
    EXPECT_EQ(history(QStringLiteral("FEITO O TREINO : ACESSO")), 1);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = 6")),
              QStringLiteral("aBCABC"));
}

TEST_F(WorkoutCheckStationTest, AFailingCheckIsLoggedAndTheMemberStillPasses)
{
    demo.execute(QStringLiteral("DROP TABLE PrescricaoEspecifica"));
    ASSERT_TRUE(start());
    access();

    const QStringList log = demo.folder.errorLog().filter(QStringLiteral(" :: VerificarPrescricoes"));
    EXPECT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO")), 1);
    EXPECT_TRUE(printer.sheets.isEmpty());
}

TEST_F(WorkoutCheckStationTest, TheDemoPrintsTheSheetToAPdfFileAndTheNoticeFollowsThePrinter)
{
    QStringList formNotices;
    core::setModalAnswerer([&](QDialog &dialog) {
        if (auto *form = qobject_cast<prescription::FormConfirma *>(&dialog))
            formNotices.append(form->Label1().text());
        return 0;
    });
    station = std::make_unique<Station>(noBroadcast(), 0); // its own sheet printer
    station->window().show();
    ASSERT_TRUE(station->start());
    access();

    // The sheet counts once its file, written off the window's thread, is whole.
    EXPECT_TRUE(QTest::qWaitFor([this] { return history(QStringLiteral("FEITO O TREINO : ACESSO")) == 1; }, 10000));
    EXPECT_TRUE(demo.folder.readFile(QStringLiteral("treino.pdf")).startsWith("%PDF"));

    // A printer that is not there: the member reads that nothing was printed.
    demo.set(core::key::WorkoutPrinter.name(), QStringLiteral("Fila inexistente"));
    demo.execute(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
    core::Clock::advance(60);
    access();

    EXPECT_EQ(formNotices, (QStringList{QStringLiteral("SEU TREINO DE HOJE FOI IMPRESSO. BOM TREINO"),
                                        QStringLiteral("SEU TREINO DE HOJE NÃO FOI IMPRESSO. BOM TREINO")}));
    EXPECT_EQ(history(QStringLiteral("FEITO O TREINO : ACESSO")), 0);
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO")), 1);
}

// A PIN typed while the printer's error box holds a member's release waits for that access to
// end and is decided then; the printer's error is in the error log.
TEST_F(WorkoutCheckStationTest, APinTypedWhileThePrinterErrorBoxIsUpIsDecidedAfterTheAccess)
{
    demo.set(core::key::WorkoutPrinter.name(), QStringLiteral("Fila inexistente"));
    QStringList boxes;
    core::setModalAnswerer([&](QDialog &dialog) {
        if (auto *box = qobject_cast<core::FormMsgBox *>(&dialog)) {
            boxes.append(box->findChild<QLabel *>(QStringLiteral("LblTexto"))->text());
            QTest::keyClicks(box, QStringLiteral("000101")); // the staff user
        }
        return 1;
    });
    station = std::make_unique<Station>(noBroadcast(), 0); // its own sheet printer
    station->window().show();
    ASSERT_TRUE(station->start());
    access();

    EXPECT_EQ(boxes, QStringList(QStringLiteral("Erro: -1 - Impressora não definida! na linha 0")));
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("Impressora não definida! :: Imprimir")).size(), 1)
        << demo.folder.errorLog().join(QLatin1Char('\n')).toStdString();
    const auto staffRows = [] {
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"usuário\" = ?"),
                                {QStringLiteral("Fernanda Alves")})
            .toInt();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return staffRows() == 1; }, 5000));
    EXPECT_EQ(history(QStringLiteral("ACESSO DE ALUNO")), 1);
}

// The PC's sensor confirms the print with any finger put on or lifted from it.
class TouchedSensor : public app_testing::FakeFingerprints
{
public:
    using FakeFingerprints::FakeFingerprints;
    void touch() const { fingerEvent(); }
};

TEST_F(WorkoutCheckStationTest, TheSensorsFingerEventsConfirmThePrint)
{
    app_testing::Journal journal;
    TouchedSensor sensor(journal);
    ASSERT_TRUE(start(&sensor));
    EXPECT_FALSE(station->printConfirmation().isSet());
    sensor.touch();
    EXPECT_TRUE(station->printConfirmation().isSet());
}

} // namespace
