#include "biometrics/FingerFixtures.h"
#include "biometrics/controlid/ControlIdDriver.h"
#include "biometrics/intelbras/IntelbrasDriver.h"
#include "biometrics/intelbras/IntelbrasKeys.h"
#include "core/StationState.h"
#include "core/database/SharedDatabase.h"
#include "core/log/Errors.h"
#include "core/settings/SettingKeys.h"
#include "fakes/controlid/ControlIdPeer.h"
#include "fakes/intelbras/IntelbrasPeer.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseTarget.h"
#include "support/QStringPrinters.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace release_reach {

constexpr int BoundMs = 300;
const QByteArray DoorPath = "/cgi-bin/accessControl.cgi";
const QByteArray ActionsPage = "/execute_actions.fcgi";
const QString Password = QStringLiteral("s3nh@Forte");

// What the far end of a release does.
enum class Far { Absent, Silent, Refusing, Answering };

// An address where nothing listens.
QString absentAddress()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
}

// A device that stopped reading: its port takes connections, nothing reads them until it resumes.
class FrozenPeer
{
public:
    FrozenPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.pauseAccepting();
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // Takes the connections that waited and what they hold, until it holds request.
    QByteArray resume(const QByteArray &request)
    {
        m_server.resumeAccepting();
        QByteArray received;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                while (QTcpSocket *client = m_server.nextPendingConnection())
                    m_clients.emplace_back(client);
                for (const auto &client : m_clients)
                    received += client->readAll();
                return received.contains(request);
            },
            2000));
        return received;
    }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_clients;
};

// A family's device released for a person decided at the PC (no request of the device waits),
// against its stand-in.
class Rig
{
public:
    virtual ~Rig() = default;
    // The release's reason when it did not reach; empty when it did.
    QString release()
    {
        try {
            device().release({});
            return {};
        } catch (const core::StationError &error) {
            return error.description();
        }
    }
    virtual handoff::ReleaseTarget &device() = 0;
};

// The Control iD terminal's release action, the only path when no identification waits.
class ControlIdRig : public Rig
{
public:
    ControlIdRig(Far far, const QString &frozenAddress = {})
    {
        const QString address =
            frozenAddress.isEmpty() ? far == Far::Absent ? absentAddress() : http.address() : frozenAddress;
        engine.folder.writeIni(
            {QStringLiteral("[Geral]"), core::key::ControlIdAddress.name() + QLatin1Char('=') + address});
        http.answer("/login.fcgi", R"({"session":"s1"})");
        if (far == Far::Silent)
            http.stall(ActionsPage);
        if (far == Far::Refusing)
            http.status(ActionsPage, 500);
        server.listenOn(biometrics::ControlIdDriver::Ports{0, 0});
        server.setBounds({2000, 3000, 3000, 1000});
        server.start();
    }
    ~ControlIdRig() override { server.stop(); }
    handoff::ReleaseTarget &device() override { return server; }

    biometrics_testing::EngineFixture engine;
    fakes::ControlIdPeer http;
    QLineEdit box;
    handoff::PinBox pinBox{{&box, {}, nullptr}, engine.screen, [] {}};
    core::StationState station;
    core::SharedDatabase database;
    biometrics::ControlIdDriver server{
        {pinBox, engine.screen, engine.control, engine.state, [](const QImage &) {}, [] {}, {}, station, database}};
};

// The Intelbras controller's door command, the only path when no post of it waits.
class IntelbrasRig : public Rig
{
public:
    IntelbrasRig(Far far, const QString &frozenAddress = {})
    {
        biometrics::key::IntelbrasAddress.write(QStringLiteral("127.0.0.1"));
        biometrics::key::IntelbrasLocalPort.write(QStringLiteral("0"));
        controller.listenOn(0);
        controller.start();
        const QString address =
            frozenAddress.isEmpty()
                ? far == Far::Absent ? absentAddress() : QStringLiteral("127.0.0.1:%1").arg(cgi.port())
                : frozenAddress;
        controller.commands().configure({address, QStringLiteral("admin"), Password});
        if (far == Far::Silent)
            cgi.stall(DoorPath);
        if (far == Far::Answering)
            cgi.answer(DoorPath, "OK\r\n");
        // Refusing: the stand-in answers 404 to a path it was not given.
    }
    ~IntelbrasRig() override { controller.stop(); }
    handoff::ReleaseTarget &device() override { return controller; }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    testing_support::RecordingScreen screen;
    fakes::IntelbrasPeer cgi{"admin", Password.toUtf8()};
    QLineEdit box;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [] {}};
    biometrics::intelbras::IntelbrasDriver controller{{pinBox, screen, {}}, {1000, 5000, 5000, {2000, 2000}}};
};

class ReleaseReachTest : public ::testing::Test
{
protected:
    ReleaseReachTest() { handoff::ReleaseBound::setMs(BoundMs); }
    ~ReleaseReachTest() override { handoff::ReleaseBound::setMs(handoff::ReleaseBound::DefaultMs); }

    static std::unique_ptr<Rig> rig(const char *family, Far far, const QString &frozenAddress = {})
    {
        if (QByteArray(family) == "Control iD")
            return std::make_unique<ControlIdRig>(far, frozenAddress);
        return std::make_unique<IntelbrasRig>(far, frozenAddress);
    }
};

// Each HTTP family reaches only with its device's success answer within the bound; otherwise
// the release throws naming why, an unanswered request cancelled.
TEST_F(ReleaseReachTest, AnHttpFamilyReachesOnlyWithItsDevicesSuccessWithinTheBound)
{
    const struct
    {
        const char *name;
        Far far;
        QString controlId; // the reason holds it; "" : reached
        QString intelbras;
    } cases[] = {
        {"absent device", Far::Absent, QStringLiteral("conexão recusada"),
         QStringLiteral("porta não aberta: sem resposta do controlador (")},
        {"device that never answers", Far::Silent, QStringLiteral("ação de liberação cancelada sem resposta em 300 ms"),
         QStringLiteral("porta não aberta: sem resposta em 300 ms; comando cancelado")},
        {"device answering an error", Far::Refusing, QStringLiteral("respondeu HTTP 500 à liberação"),
         QStringLiteral("porta não aberta: controlador respondeu HTTP 404")},
        {"normal reach", Far::Answering, {}, {}},
    };
    for (const char *family : {"Control iD", "Intelbras"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(family) + ", " + c.name);
            const QString expected = QByteArray(family) == "Control iD" ? c.controlId : c.intelbras;
            const QString reason = rig(family, c.far)->release();
            if (expected.isEmpty())
                EXPECT_EQ(reason, QString());
            else
                EXPECT_TRUE(reason.startsWith(QStringLiteral("liberação não confirmada: "))
                            && reason.contains(expected))
                    << reason.toStdString();
        }
    }
}

// What a device that stopped reading does when it resumes after the bound: the request already
// taken by its network stack is still there to be read and carried out, though the release
// counted as not reached.
TEST_F(ReleaseReachTest, ADeviceResumingAfterTheBoundStillReceivesTheCommand)
{
    const struct
    {
        const char *family;
        QByteArray request;
    } cases[] = {
        {"Control iD", "POST /execute_actions.fcgi?session="},
        {"Intelbras", "GET /cgi-bin/accessControl.cgi?action=openDoor&channel=1 HTTP/1.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        FrozenPeer frozen;
        const std::unique_ptr<Rig> device = rig(c.family, Far::Silent, frozen.address());
        EXPECT_TRUE(device->release().contains(QStringLiteral("sem resposta")));
        EXPECT_TRUE(frozen.resume(c.request).contains(c.request));
    }
}

} // namespace release_reach
