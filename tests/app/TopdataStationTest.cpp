#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "fakes/topdata/TopdataPeer.h"
#include "handoff/ReleaseContext.h"
#include "support/DemoFolder.h"
#include "support/QStringPrinters.h"
#include "turnstiles/topdata/TopdataDriver.h"
#include "turnstiles/topdata/TopdataFrames.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using turnstiles::EstadoInner;

const QString Polling = QStringLiteral("Inner 1 estado de polling...");
// Generous: a loaded machine runs the library's worker and the station's loop late.
constexpr int WaitMs = 20000;

QString display(const QString &text)
{
    return QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"%1\")").arg(text);
}

// The station on the demo folder with a Topdata Inner, through the library's stand-in, the
// real decision and the demo database. Staff user Fernanda Alves has card 654321; Diego Rocha,
// a barred member, card 345678.
class TopdataStationTest : public ::testing::Test
{
protected:
    TopdataStationTest()
    {
        demo.set(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)"), QStringLiteral("sim"));
        demo.set(QStringLiteral("Sentido de liberação (H/AH/BI)"), QStringLiteral("BI"));
        demo.set(QStringLiteral("Arquivo da biblioteca EasyInner"), fakes::TopdataPeer::file());
        demo.execute(QStringLiteral("UPDATE \"Usuário\" SET controle = '654321' WHERE \"código\" = 1"));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '345678' WHERE Codigo = 4"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
    }

    // Started, the Inner set up and polling.
    bool polling()
    {
        if (!station->start())
            return false;
        station->tick(Station::Timer::DeviceStartup);
        return QTest::qWaitFor([this] { return infoExtra() == Polling; }, WaitMs);
    }

    turnstiles::TopdataDriver &driver()
    {
        return dynamic_cast<turnstiles::TopdataDriver &>(*station->device(handoff::DeviceFamily::Topdata));
    }
    bool called(const QString &call)
    {
        return QTest::qWaitFor([&] { return standIn.journal().contains(call); }, WaitMs);
    }
    QString infoExtra() { return station->window().label(core::Screen::Label::InfoExtra); }
    static int historyRows() { return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(); }

    testing_support::DemoFolder demo;
    fakes::TopdataPeer standIn;
    std::unique_ptr<Station> station;
};

TEST_F(TopdataStationTest, TheFirstTickSetsTheInnerUpAndTheUnloadClosesItsPort)
{
    ASSERT_TRUE(station->start());
    EXPECT_TRUE(standIn.journal().isEmpty());

    station->tick(Station::Timer::DeviceStartup);
    ASSERT_TRUE(QTest::qWaitFor([this] { return infoExtra() == Polling; }, WaitMs));
    EXPECT_TRUE(station->window().findChild<QWidget *>(QStringLiteral("Command1"))->isHidden());

    station->window().close();
    EXPECT_EQ(demo.exitCode, 0);
    const QStringList calls = standIn.journal();
    EXPECT_EQ(calls.count(QStringLiteral("FecharPortaComunicacao()")), 2); // the set-up's and the unload's
    EXPECT_EQ(calls.last(), QStringLiteral("FecharPortaComunicacao()"));
}

TEST_F(TopdataStationTest, AStaffCardIsDecidedReleasedAndRecorded)
{
    ASSERT_TRUE(polling());
    standIn.pushOnline(1, 0, "00000000654321");
    ASSERT_TRUE(called(QStringLiteral("AcionarBipCurto(1)")));
    const QStringList calls = standIn.journal();
    const qsizetype release = calls.indexOf(QStringLiteral("LiberarCatracaDoisSentidos(1)"));
    ASSERT_GT(release, 0);
    EXPECT_TRUE(calls[release - 1].startsWith(QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"Fernanda Alves  ")))
        << calls[release - 1].toStdString();
    EXPECT_EQ(station->window().label(core::Screen::Label::Leitor), QStringLiteral("Info = 654321 {654321}"));
    EXPECT_EQ(historyRows(), 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver().inner().Estado == EstadoInner::AguardaGiroCatraca; }, WaitMs));

    standIn.pushOnline(1, 0); // the turn
    ASSERT_TRUE(QTest::qWaitFor([this] { return infoExtra() == Polling; }, WaitMs));
}

// The decision's denial goes to the Inner's display, held 2 seconds before "Modo Online".
TEST_F(TopdataStationTest, ABarredMembersCardIsDeniedOnTheInner)
{
    ASSERT_TRUE(polling());
    standIn.pushOnline(1, 0, "00000000345678");
    ASSERT_TRUE(called(QStringLiteral("AcionarBipLongo(1)")));
    EXPECT_EQ(station->releaseContext().codigoPessoaAtual(), QStringLiteral("A00004"));
    const QString denial = turnstiles::displayLines(station->releaseContext().mensagemCatraca());
    EXPECT_TRUE(denial.startsWith(QStringLiteral("DIEGO "))) << denial.toStdString();
    EXPECT_TRUE(standIn.journal().contains(display(denial)));
    EXPECT_EQ(standIn.count(QStringLiteral("LiberarCatracaDoisSentidos")), 0);

    ASSERT_TRUE(
        QTest::qWaitFor([this] { return driver().inner().Estado == EstadoInner::AguardaTempoMensagem; }, WaitMs));
    standIn.reset();
    core::Clock::advance(2);
    ASSERT_TRUE(called(QStringLiteral("EnviarMensagemPadraoOnLine(1, 1, \"Modo Online\")")));
    EXPECT_EQ(standIn.journal().first(), QStringLiteral("DesligarBackLite(1)"));
}

TEST_F(TopdataStationTest, AFieldOfZerosShowsReadyWithoutADecision)
{
    ASSERT_TRUE(polling());
    standIn.pushOnline(1, 0, "00000000000000");
    ASSERT_TRUE(called(display(QStringLiteral("PRONTO          PARA USO        "))));
    EXPECT_EQ(historyRows(), 0);
    EXPECT_TRUE(station->releaseContext().codigoPessoaAtual().isEmpty());
}

// The toolbar's release reaches the Inner from polling.
TEST_F(TopdataStationTest, TheToolbarReleaseReachesTheInner)
{
    ASSERT_TRUE(polling());
    QAction *liberar = station->window().fechaButton(1);
    liberar->setEnabled(true);
    liberar->trigger();
    ASSERT_TRUE(called(QStringLiteral("AcionarBipCurto(1)")));
    EXPECT_TRUE(standIn.journal().contains(display(QStringLiteral("ACESSO          LIBERADO        "))));
    ASSERT_TRUE(QTest::qWaitFor([this] { return driver().inner().Estado == EstadoInner::AguardaGiroCatraca; }, WaitMs));
}

// Accepted offline: the Inner reports each step of going offline, then the station's unload ends the
// program.
TEST_F(TopdataStationTest, TheCloseButtonPutsTheInnerOfflineAndEndsTheStation)
{
    ASSERT_TRUE(polling());
    QStringList statuses;
    QObject::connect(&driver(), &devices::Device::statusText, [&](const QString &line) { statuses << line; });
    station->window().fechaButton(6)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return demo.exitCode == 0; }, WaitMs));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Inner 1 enviando configurações Off-Line...")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Inner 1 em modo Off-line."));
    EXPECT_TRUE(standIn.journal().contains(QStringLiteral("ConfigurarInnerOffLine()")));
    EXPECT_EQ(standIn.journal().last(), QStringLiteral("FecharPortaComunicacao()"));
}

// Refused: the loop stops and the window stays; the second press asks again, the third closes.
TEST_F(TopdataStationTest, ARefusedOfflineCommandLeavesTheStationOpenUntilTheThirdPress)
{
    ASSERT_TRUE(polling());
    standIn.script("EnviarConfiguracoes", 1);
    QAction *close = station->window().fechaButton(6);
    close->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !driver().loopRunning(); }, WaitMs));
    QTest::qWait(20);
    EXPECT_EQ(infoExtra(), QStringLiteral("Inner 1 enviando configurações Off-Line..."));
    EXPECT_EQ(demo.exitCode, -1);

    close->trigger();
    EXPECT_EQ(infoExtra(), QStringLiteral("Inner 1 comando offline"));
    QTest::qWait(20);
    EXPECT_EQ(demo.exitCode, -1);
    close->trigger();
    EXPECT_EQ(demo.exitCode, 0);
}

// Someone's card read while a typed PIN's decision shows its member window is refused on the
// Inner; the decision under way keeps its lines and is the only one recorded.
TEST_F(TopdataStationTest, ACardDuringAKeypadDecisionIsRefusedOnTheInner)
{
    ASSERT_TRUE(polling());
    bool refused = false;
    core::setModalAnswerer([&](QDialog &) {
        // The release goes out on the library's worker; a turn pushed before it would be taken by polling.
        const bool released =
            QTest::qWaitFor([this] { return driver().inner().Estado == EstadoInner::AguardaGiroCatraca; }, WaitMs);
        standIn.pushOnline(1, 0); // the keypad person's turn
        if (released && QTest::qWaitFor([this] { return infoExtra() == Polling; }, WaitMs)) {
            standIn.pushOnline(1, 0, "00000000345678");
            refused = called(display(QStringLiteral("ACESSO          NEGADO          ")));
        }
        return int(core::MsgBoxOk);
    });
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101"));
    EXPECT_TRUE(refused);
    EXPECT_EQ(historyRows(), 1);
    EXPECT_EQ(station->releaseContext().codigoPessoaAtual(), QStringLiteral("U00001"));
    EXPECT_TRUE(station->releaseContext().mensagemCatraca()[0].startsWith(QStringLiteral("FERNANDA")));
}

} // namespace
