/*
 * Tests RealTimeBroadcast, which publishes each log line and member card on several channels: a
 * UDP datagram to the configured address and port, a settings mailbox read back through
 * core::GetSetting, and a poke to a local display server. When an event-file prefix is set, it
 * also writes per-second .log files and copies cards to the clipboard. The fixture binds a UDP
 * receiver on a free localhost port and builds Settings that point at it and at a display server
 * name unique to this fixture. FakeDisplayProgram keeps each connection's full payload as one
 * poke. The StationFolder is built with a fixed time, which is why every expected line carries
 * "03/03/24 14:30:05" and every file name "20240303143005".
 */
#include "handoff/RealTimeBroadcast.h"

#include "core/settings/SettingsArea.h"
#include "support/RegistryFolder.h"
#include "support/StationFolder.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

using handoff::DisplayLink;
using handoff::RealTimeBroadcast;
using testing_support::StationFolder;

namespace {

// Stands in for the member-card display program: keeps the bytes of every poke.
class FakeDisplayProgram
{
public:
    explicit FakeDisplayProgram(const QString &name)
    {
        // A server name left over from an earlier run would make listen fail, so it is removed
        // first.
        QLocalServer::removeServer(name);
        EXPECT_TRUE(m_server.listen(name)) << m_server.errorString().toStdString();
        // Each connection's bytes are buffered until the peer disconnects, so one poke is one
        // connection's whole payload; the heap buffer is shared by both lambdas and freed on
        // disconnect.
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QLocalSocket::readyRead, [socket, buffer] { *buffer += socket->readAll(); });
                QObject::connect(socket, &QLocalSocket::disconnected, [this, socket, buffer] {
                    pokes.append(*buffer + socket->readAll());
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
    }

    // Spins the event loop for up to 5 seconds and returns false when fewer than count pokes
    // arrived, which the tests ASSERT on before indexing pokes.
    bool waitForPokes(qsizetype count)
    {
        return QTest::qWaitFor([&] { return pokes.size() >= count; }, 5000);
    }

    QList<QByteArray> pokes;

private:
    QLocalServer m_server;
};

class RealTimeBroadcastTest : public testing::Test
{
protected:
    RealTimeBroadcastTest() : folder(QDateTime(QDate(2024, 3, 3), QTime(14, 30, 5)))
    {
        // Port 0 lets the system pick a free port, which settings() reads back with localPort; the
        // clipboard is seeded with "antes" so a test can tell whether a broadcast overwrote it.
        EXPECT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    }

    // An empty prefix means no event files and no clipboard copy, as the first test checks at its
    // end.
    RealTimeBroadcast::Settings settings(const QString &eventFilePrefix = {}) const
    {
        RealTimeBroadcast::Settings s;
        s.destination = QHostAddress::LocalHost;
        s.port = receiver.localPort();
        s.displayServer = displayName;
        s.eventFilePrefix = eventFilePrefix;
        return s;
    }

    QByteArray nextDatagram()
    {
        // Gives up after 5 seconds with an empty array, so a missing datagram shows as a mismatch
        // rather than a hang.
        if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(5000))
            return {};
        return receiver.receiveDatagram().data();
    }

    static QString realTimeMailbox()
    {
        return core::GetSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("REALTIME"));
    }

    StationFolder folder;
    testing_support::RegistryFolder registry;
    QUdpSocket receiver;
    // The pid and the fixture's address keep concurrent runs and fixtures from sharing one display
    // server name.
    const QString displayName =
        QStringLiteral("display-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
};

const QString LogText = QStringLiteral("Não localizado ou não liberado");
// LogBytes and CardBytes hold the same texts as LogText and CardText, with the accented letters as
// single Latin-1 bytes; these are the bytes every channel is expected to carry.
const QByteArray LogBytes = "*LOG*03/03/24 14:30:05 - N\xE3o localizado ou n\xE3o liberado";
const QString CardText = QStringLiteral("José Araújo$1$2ALUNO$320240303143005$4LIVRE");
const QByteArray CardBytes = "Jos\xE9 Ara\xFAjo$1$2ALUNO$320240303143005$4LIVRE";

} // namespace

TEST_F(RealTimeBroadcastTest, LogLineAndCardGoOutOnEveryChannel)
{
    FakeDisplayProgram display(displayName);
    RealTimeBroadcast broadcast(settings());

    broadcast.EnviaLog(LogText);
    EXPECT_EQ(nextDatagram(), LogBytes);
    EXPECT_EQ(realTimeMailbox(), QString::fromLatin1("*LOG*03/03/24 14:30:05 - ") + LogText);

    broadcast.EnviaCarteirinha(QStringLiteral("20240303143005"), QStringLiteral("José Araújo"), QStringLiteral("ALUNO"),
                               {}, QStringLiteral("LIVRE"));
    EXPECT_EQ(nextDatagram(), CardBytes);
    EXPECT_EQ(realTimeMailbox(), CardText);

    // The log line after a card keeps the card's item.
    broadcast.EnviaLog(LogText);
    ASSERT_TRUE(display.waitForPokes(3));
    // Only the first poke, sent before any card, uses the capitalised item name; each poke is the
    // item name, a newline, then the message bytes.
    EXPECT_EQ(display.pokes[0], "TxtRecebe\n" + LogBytes);
    EXPECT_EQ(display.pokes[1], "txtRecebe\n" + CardBytes);
    EXPECT_EQ(display.pokes[2], "txtRecebe\n" + LogBytes);

    // Without a log folder: no clipboard copy and no file.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.log")}, QDir::Files), QStringList());
}

TEST_F(RealTimeBroadcastTest, SwitchedOffPublishesNothing)
{
    FakeDisplayProgram display(displayName);
    // With a prefix ending in the separator, files would land directly in the folder, so the empty
    // listing at the end shows that disabled also suppresses file writes.
    RealTimeBroadcast::Settings off = settings(folder.path() + QStringLiteral("/"));
    off.disabled = true;
    RealTimeBroadcast silent(off);
    silent.EnviaCarteirinha(QStringLiteral("20240303143005"), QStringLiteral("José"), QStringLiteral("ALUNO"),
                            QStringLiteral("foto.jpg"), QStringLiteral("LIVRE"));
    silent.EnviaLog(LogText);

    // A message sent afterwards is the first thing every listener sees.
    RealTimeBroadcast(settings()).EnviaLog(QStringLiteral("marca"));
    EXPECT_EQ(nextDatagram(), "*LOG*03/03/24 14:30:05 - marca");
    ASSERT_TRUE(display.waitForPokes(1));
    EXPECT_EQ(display.pokes[0], "TxtRecebe\n*LOG*03/03/24 14:30:05 - marca");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.log")}, QDir::Files), QStringList());
}

TEST_F(RealTimeBroadcastTest, EventFilesKeepEveryMessageOfTheSameSecond)
{
    // No display program runs: the other channels go on without it.
    const QString logFolder = folder.makeDir(QStringLiteral("log"));
    RealTimeBroadcast broadcast(settings(logFolder));

    broadcast.EnviaCarteirinha(QStringLiteral("20240303143005"), QStringLiteral("José Araújo"), QStringLiteral("ALUNO"),
                               {}, QStringLiteral("LIVRE"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CardText);
    broadcast.EnviaLog(LogText);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CardText) << "a log line leaves the clipboard alone";
    EXPECT_EQ(realTimeMailbox(), QString::fromLatin1("*LOG*03/03/24 14:30:05 - ") + LogText);

    // Two messages in the same second do not overwrite each other: the second gets "_2" before the
    // extension, and each file holds one line ending in CRLF.
    EXPECT_EQ(folder.readFile(QStringLiteral("log/20240303143005.log")), CardBytes + "\r\n");
    EXPECT_EQ(folder.readFile(QStringLiteral("log/20240303143005_2.log")), LogBytes + "\r\n");
}

TEST_F(RealTimeBroadcastTest, ALogFolderWithoutFinalSeparatorIsAPrefix)
{
    folder.makeDir(QStringLiteral("eventos"));
    // With no trailing separator the path is a name prefix: the file lands beside the folder as
    // eventos20240303143005.log and the folder itself stays empty.
    RealTimeBroadcast(settings(folder.file(QStringLiteral("eventos")))).EnviaLog(LogText);

    EXPECT_EQ(folder.readFile(QStringLiteral("eventos20240303143005.log")), LogBytes + "\r\n");
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("eventos"))).isEmpty());
}

TEST_F(RealTimeBroadcastTest, SettingsComeFromTheStationFile)
{
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Desativar transmissão Rodozor (SIM/NÃO)=sim"),
                     QStringLiteral("Pasta para gravação do log de acesso=C:\\Acesso\\Logs\\")});
    // fromStation reads the ini just written: "sim" turns disabled on, backslashes become forward
    // slashes, and the destination, port and server name take the defaults checked below.
    const RealTimeBroadcast::Settings s = RealTimeBroadcast::Settings::fromStation();
    EXPECT_TRUE(s.disabled);
    EXPECT_EQ(s.eventFilePrefix, QStringLiteral("C:/Acesso/Logs/"));
    EXPECT_EQ(s.destination, QHostAddress(QHostAddress::Broadcast));
    EXPECT_EQ(s.port, 7777);
    EXPECT_EQ(s.displayServer, DisplayLink::ServerName);
}

TEST(DisplayLink, PokeWithoutADisplayProgramFailsQuickly)
{
    // With no server listening on that name, poke returns false.
    EXPECT_FALSE(DisplayLink(QStringLiteral("display-test-nobody-listens")).poke(QStringLiteral("x")));
}
