#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "biometrics/intelbras/IntelbrasDriver.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/Windows1252.h"
#include "fakes/LoopbackPeer.h"
#include "fakes/intelbras/IntelbrasEventPeer.h"
#include "fakes/intelbras/IntelbrasPeer.h"
#include "support/DemoFolder.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

using biometrics::intelbras::IntelbrasDriver;
using fakes::IntelbrasEventPeer;

namespace {

// The whole station on the demo folder with an Intelbras controller: Ana (member, plan valid)
// is its user 100001, Carla (plan expired beyond the grace) 100003.
class IntelbrasStationTest : public ::testing::Test
{
protected:
    IntelbrasStationTest()
    {
        // The controller's pages answer its door command: a PIN typed at the window opens it.
        cgi.answer("/cgi-bin/accessControl.cgi?action=openDoor", "OK\r\n");
        demo.set(QStringLiteral("IP da catraca Intelbras"), QStringLiteral("127.0.0.1:%1").arg(cgi.port()));
        demo.set(QStringLiteral("Usuario Intelbras"), QStringLiteral("admin"));
        demo.set(QStringLiteral("Senha Intelbras"), QStringLiteral("admin"));
        demo.set(QStringLiteral("Porta local Intelbras"), QString::number(fakes::LoopbackPeer::freePort()));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '100001' WHERE Codigo = 1"));
        demo.execute(QStringLiteral("UPDATE alunos SET controle = '100003' WHERE Codigo = 3"));
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        started = station->start();
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        controller = dynamic_cast<IntelbrasDriver *>(station->device(handoff::DeviceFamily::Intelbras));
        if (controller) {
            controller->timerIntelbras().stop();
            QMetaObject::invokeMethod(&controller->timerIntelbras(), "timeout");
        }
    }

    // The controller's answer to a face it recognised.
    QByteArray answer(const QByteArray &userId, const QByteArray &name)
    {
        IntelbrasEventPeer peer;
        EXPECT_TRUE(peer.connectTo(controller->serverPort()));
        peer.send(IntelbrasEventPeer::post(IntelbrasEventPeer::accessEvent(userId, name)));
        EXPECT_TRUE(peer.waitForClose());
        return peer.answerDocument();
    }

    testing_support::DemoFolder demo;
    fakes::IntelbrasPeer cgi{"admin", "admin"};
    std::unique_ptr<Station> station;
    IntelbrasDriver *controller = nullptr;
    bool started = false;
};

TEST_F(IntelbrasStationTest, FacesAreDecidedAndAnsweredOnline)
{
    ASSERT_TRUE(started);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->winsockState(), 2);

    EXPECT_EQ(answer("100001", "Ana Souza"),
              QByteArray(R"({ "message": "Acesso liberado", "code": "200", "auth": "true"})"));
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\" ORDER BY rowid DESC LIMIT 1")),
              QStringLiteral("ACESSO DE ALUNO"));
    station->tick(Station::Timer::ReleaseTimeout);
    core::Clock::advance(60);

    // The screen's refusal, as the controller shows it.
    EXPECT_EQ(answer("100003", "Carla Mendes"),
              core::toWindows1252(QStringLiteral(
                  R"({ "message": "MATRÍCULA VENCIDA\r\nCARLA MENDES", "code": "200", "auth": "false"})")));
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("MATRÍCULA VENCIDA\r\nCARLA MENDES"));
}

const QByteArray Allowed = R"({ "message": "Acesso liberado", "code": "200", "auth": "true"})";
const QByteArray RefusedAtOnce = R"({ "message": "ACESSO NEGADO", "code": "200", "auth": "false"})";

// Five controllers' connections post Ana's face at once: every one is answered, one decided
// and let in, the others refused while her member window is open.
TEST_F(IntelbrasStationTest, PostsArrivingTogetherAreEachAnswered)
{
    ASSERT_TRUE(started);
    ASSERT_NE(controller, nullptr);
    std::array<IntelbrasEventPeer, 5> peers;
    const auto closed = [&] {
        return std::all_of(peers.cbegin(), peers.cend(), [](const auto &peer) { return !peer.received().isEmpty(); });
    };
    bool allAnsweredWhileOpen = false;
    whileMemberWindowOpen([&] { allAnsweredWhileOpen = QTest::qWaitFor(closed, IntelbrasEventPeer::WaitMs); });
    for (auto &peer : peers)
        ASSERT_TRUE(peer.connectTo(controller->serverPort()));
    const QByteArray post = IntelbrasEventPeer::post(IntelbrasEventPeer::accessEvent("100001", "Ana Souza"));
    for (auto &peer : peers)
        peer.send(post);
    for (auto &peer : peers)
        EXPECT_TRUE(peer.waitForClose());

    EXPECT_TRUE(allAnsweredWhileOpen);
    QList<QByteArray> answers;
    for (const auto &peer : peers)
        answers << peer.answerDocument();
    EXPECT_EQ(answers.count(Allowed), 1);
    EXPECT_EQ(answers.count(RefusedAtOnce), 4);
    EXPECT_EQ(historyRows(), 1);
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("post incompleto")).size(), 0);
}

// A face read while a PIN typed at the window is decided is refused at once with "auth" false;
// nothing is decided after the member window closes.
TEST_F(IntelbrasStationTest, AFaceDuringADecisionIsRefusedAtOnce)
{
    ASSERT_TRUE(started);
    ASSERT_NE(controller, nullptr);
    QByteArray answeredWhileOpen;
    whileMemberWindowOpen([&] { answeredWhileOpen = answer("100001", "Ana Souza"); });
    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101")); // the staff user

    EXPECT_EQ(answeredWhileOpen, RefusedAtOnce);
    station->tick(Station::Timer::ReleaseTimeout);
    QTest::qWait(50);
    EXPECT_EQ(historyRows(), 1);
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = '1'")).toInt(), 0);
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("outra decisão em andamento")).size(), 1);
}

} // namespace
