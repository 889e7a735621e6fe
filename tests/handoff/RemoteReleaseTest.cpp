/*
 * Tests the remote release poll. Each tick of its timer takes a request file, or a "1" under a
 * settings key, and hands each request once to the manual release. The manual release pulses the
 * fake serial turnstile or a plugged device family, and a history row is written only when the
 * release reached it. The fixture builds the whole chain over one journal, so a test can check the
 * order of the context's calls. The settings area, the error log and the history table are read
 * back through the fixture's folder, registry folder and database. The last tests check which
 * senders may send UDP commands and how a datagram becomes calls to the two command callbacks.
 */
#include "handoff/RemoteRelease.h"

#include "ReleaseFakes.h"
#include "core/AccessTurn.h"
#include "core/Clock.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsArea.h"
#include "handoff/HistoryRecord.h"
#include "handoff/ManualRelease.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "handoff/UdpCommandListener.h"
#include "support/HeldWriter.h"
#include "support/ReadOnlyFile.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// The poll's releases are the rows of this table whose "ação" is "ACESSO LIVRE", as the queries
// below count them.
const QString History = QStringLiteral("HISTÓRICO");

// A screen whose messages can run other events, as the real one yields while it shows them.
class YieldingScreen : public RecordingScreen
{
public:
    // The message is recorded before the hook runs, so a tick the hook starts finds the message
    // already on the screen.
    void MostraMensagem(const QString &text, const QString &style, bool noDevice, bool keepPin) override
    {
        RecordingScreen::MostraMensagem(text, style, noDevice, keepPin);
        if (duringMessage)
            duringMessage();
    }
    // Empty except in the nested-tick test, where it starts a second tick from inside the message.
    std::function<void()> duringMessage;
};

// Reads the signal through the station's own settings layer, which is why a test can see the value
// the station wrote even when the file could not be written.
QString releaseSignal()
{
    return core::GetSetting(RemoteRelease::SignalApplication, RemoteRelease::SignalSection, RemoteRelease::SignalKey);
}

// Goes through the station's settings layer, unlike companionWrites further down, which writes the
// settings area file directly.
void setReleaseSignal(const QString &value)
{
    core::SaveSetting(RemoteRelease::SignalApplication, RemoteRelease::SignalSection, RemoteRelease::SignalKey, value);
}

} // namespace

class RemoteReleaseTest : public ::testing::Test
{
protected:
    // The body runs after every member is built, so the fixture's pulse read its turnstile
    // settings before this port line existed. A test that needs port 3 builds its own chain.
    RemoteReleaseTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Porta de Leitura da Catraca=3")});
    }

    // A tick of the poll, and the takings it asked for told back.
    void tick(RemoteRelease &poll)
    {
        // A tick asks for its takings to be written, and they are written afterwards. The
        // assertion waits until they are, so that the next tick and the checks see the settings
        // area after the writes.
        poll.TimerAbrir_Timer();
        // An ASSERT in a void helper only leaves the helper, so a failure here is reported but the
        // calling test goes on.
        ASSERT_TRUE(testing_support::settingsWritten());
    }
    void tick() { tick(remote); }

    // Counts releases that took the serial pulse path, where each release clears the PIN box once.
    // A release through a device family alone does not clear it, so this count stays 0 for those
    // releases.
    int releases() const { return int(journal.count(QStringLiteral("context: PIN box cleared"))); }
    int errorLines() const
    {
        // The log is flushed first so that lines still held in memory are counted too.
        core::flushErrorLog();
        return int(core::IniFile(folder.iniPath()).keys(core::ErrorLogSection).size());
    }

    StationFolder folder;
    TestDatabase db;
    testing_support::RegistryFolder registry;
    Journal journal;
    YieldingScreen screen;
    FakeContext context{journal};
    RecordingDevice tupa{QStringLiteral("tupa"), journal};
    RecordingDevice controlId{QStringLiteral("controlid"), journal};
    FakeSerialLine turnstile{QStringLiteral("MSComm1"), journal};
    // Members are built in declaration order, and each part of the chain below takes references to
    // parts declared above it. Reordering these lines would hand a part an object that is not yet
    // built.
    ReleaseTimers timers;
    core::AccessTurn turn;
    // The pulse drives only the fake turnstile, through the first of its three line slots; the
    // other two slots are null.
    SerialPulse pulse{SerialTurnstileSettings::read(), {&turnstile, nullptr, nullptr}, timers, context};
    ReleaseDispatch dispatch{ReleaseSettings{}, context, screen, timers, pulse};
    ManualRelease manual{dispatch, context, screen, turn};
    QStringList commands;
    HistoryRecord history;
    // The first callback stands for the plain release command. The second stands for the face
    // command and receives the whole datagram text.
    RemoteRelease remote{
        manual,
        context,
        screen,
        history,
        turn,
        RemoteRelease::Commands{[this] { commands.append(QStringLiteral("Liberar acesso")); },
                                [this](const QString &text) { commands.append(QStringLiteral("face ") + text); }}};
};

TEST_F(RemoteReleaseTest, ReleaseFileGivesOneReleaseAndOneHistoryRow)
{
    // An empty file is enough: only its presence is a request.
    folder.writeFile(RemoteRelease::RequestFileName, {});

    tick();
    // The second tick checks that the file, already taken and deleted, does not release again.
    tick();

    EXPECT_EQ(releases(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder.file(RemoteRelease::RequestFileName)));
    EXPECT_EQ(db.count(History, QStringLiteral("\"ação\" = ?"), {QStringLiteral("ACESSO LIVRE")}), 1);
    EXPECT_EQ(screen.messages.first().text, QStringLiteral("LIBERAÇÃO REMOTA RECEBIDA, AGUARDE"));
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("LIBERAÇÃO REMOTA"));
    // The bio release flag is raised before the PIN box is cleared, and both happen before any
    // other context call. The flag is lowered later in the same release.
    EXPECT_EQ(journal.mid(0, 2),
              (QStringList{QStringLiteral("context: LiberacaoBio 1"), QStringLiteral("context: PIN box cleared")}));
    EXPECT_TRUE(journal.contains(QStringLiteral("context: LiberacaoBio 0")));
    EXPECT_EQ(journal.last(), QStringLiteral("context: PIN box focused"));
}

// The port refuses to open, so the pulse fails. The request file is still taken, but no history
// row is written, one error line is logged, and the screen says the turnstile was not released. A
// later signal then releases normally once the port opens again.
TEST_F(RemoteReleaseTest, AReleaseThatReachedNoTurnstileWritesNoHistoryRow)
{
    // The fixture's pulse read its settings before the port was set: this one drives port 3.
    SerialPulse portPulse{SerialTurnstileSettings::read(), {&turnstile, nullptr, nullptr}, timers, context};
    ReleaseDispatch portDispatch{ReleaseSettings{}, context, screen, timers, portPulse};
    ManualRelease portManual{portDispatch, context, screen, turn};
    RemoteRelease portRemote{portManual, context, screen, history, turn, {}};
    const auto liberados = [&] {
        return db.count(History, QStringLiteral("\"ação\" = ?"), {QStringLiteral("ACESSO LIVRE")});
    };

    turnstile.refuses = true;
    folder.writeFile(RemoteRelease::RequestFileName, {});
    tick(portRemote);

    EXPECT_EQ(liberados(), 0);
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("Catraca não liberada"));
    EXPECT_EQ(errorLines(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder.file(RemoteRelease::RequestFileName)));

    turnstile.refuses = false;
    setReleaseSignal(QStringLiteral("1"));
    tick(portRemote);
    EXPECT_EQ(liberados(), 1);
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("LIBERAÇÃO REMOTA"));
}

// The settings area cannot be written: the "1" releases once, not at every tick, the log says
// why (read-only, not locked), and a new "1" after the value changed releases again.
TEST_F(RemoteReleaseTest, ASignalThatCannotBeResetReleasesOnceUntilItChanges)
{
    const auto liberados = [&] {
        return db.count(History, QStringLiteral("\"ação\" = ?"), {QStringLiteral("ACESSO LIVRE")});
    };
    setReleaseSignal(QStringLiteral("1"));
    ASSERT_TRUE(core::flushSettings());
    {
        // For this scope the registry folder cannot be written, so the taking of the "1" cannot
        // reach the file. The three ticks check that the request is still remembered as taken.
        const testing_support::ReadOnlyFile readOnly(core::registryFolder());
        for (int round = 0; round < 3; ++round) {
            tick();
        }
    }
    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(liberados(), 1);
    // The station's cached value reads "0" even though the file still holds "1".
    EXPECT_EQ(releaseSignal(), QStringLiteral("0")) << "read as the station wrote it";
    const QStringList log = folder.errorLog();
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("somente leitura")) && log[0].endsWith(QStringLiteral(":: SaveSetting")))
        << log[0].toStdString();
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("bloqueado")));

    // With the file writable again but still holding the same "1", the poll does not release a
    // second time. Only a change of the value to "0" and back to "1" counts as a new request.
    tick();
    EXPECT_EQ(releases(), 1);
    setReleaseSignal(QStringLiteral("0"));
    tick();
    setReleaseSignal(QStringLiteral("1"));
    tick();
    EXPECT_EQ(releases(), 2);
    EXPECT_EQ(releaseSignal(), QStringLiteral("0"));
}

TEST_F(RemoteReleaseTest, SettingsValueOneReleasesOnceAndIsReset)
{
    const struct
    {
        QString value;
        int releases;
    } cases[] = {{QStringLiteral("1"), 1}, {QStringLiteral("2"), 0}, {QStringLiteral(" 1"), 0}, {QString(), 0}};
    for (const auto &c : cases) {
        journal.clear();
        setReleaseSignal(c.value);
        tick();
        tick();
        EXPECT_EQ(releases(), c.releases) << c.value.toStdString();
        EXPECT_EQ(releaseSignal(), c.releases ? QStringLiteral("0") : c.value);
    }
}

// The companion's "1" is taken before it is released: nothing is released while its "0" is not in
// the file (a kill then leaves the "1" for the next run, never a release already given), and a
// "1" the companion writes again once it saw the release is a second request, never erased. A
// value the companion changed before the taking releases nothing and is kept.
TEST_F(RemoteReleaseTest, TheSignalIsReleasedOnlyOnceItsTakingIsInTheFile)
{
    // Reads the key straight from the settings area file, bypassing the station's cache. The key's
    // section path is the application and section names joined by a backslash.
    const auto inFile = [] {
        return core::KeyValueStore(core::settingsAreaFile())
            .value(RemoteRelease::SignalApplication + QLatin1Char('\\') + RemoteRelease::SignalSection,
                   RemoteRelease::SignalKey)
            .value;
    };
    const auto companionWrites = [](const QString &value) {
        ASSERT_TRUE(core::KeyValueStore(core::settingsAreaFile())
                        .setText(RemoteRelease::SignalApplication + QLatin1Char('\\') + RemoteRelease::SignalSection,
                                 RemoteRelease::SignalKey, value));
    };
    setReleaseSignal(QStringLiteral("1"));
    ASSERT_TRUE(core::flushSettings());
    {
        // The held writer keeps the taking's write from reaching the disk. The test can then check
        // that no release happens while the file still holds "1".
        testing_support::HeldWriter disk;
        // The timer is called directly here, not through tick(), because tick() would wait for a
        // write the writer is holding.
        remote.TimerAbrir_Timer();
        QCoreApplication::processEvents();
        EXPECT_EQ(releases(), 0) << "released before its taking reached the file";
        EXPECT_EQ(inFile(), QStringLiteral("1"));
        disk.release();
        ASSERT_TRUE(testing_support::settingsWritten());
    }
    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(inFile(), QStringLiteral("0"));

    companionWrites(QStringLiteral("1"));
    tick();
    EXPECT_EQ(releases(), 2) << "the companion's second request";
    EXPECT_EQ(inFile(), QStringLiteral("0"));

    companionWrites(QStringLiteral("1"));
    {
        testing_support::HeldWriter disk;
        remote.TimerAbrir_Timer();
        // The companion replaces the "1" while the taking is still held. The taking then must not
        // overwrite the companion's value, and nothing is released.
        companionWrites(QStringLiteral("2")); // the companion withdrew it before the taking
        disk.release();
        ASSERT_TRUE(testing_support::settingsWritten());
    }
    EXPECT_EQ(releases(), 2);
    EXPECT_EQ(inFile(), QStringLiteral("2"));
    EXPECT_EQ(releaseSignal(), QStringLiteral("2"));
}

TEST_F(RemoteReleaseTest, FileAndValueTogetherGiveOneRelease)
{
    // The request file and the settings value are both present in the same tick. Each is consumed,
    // but they give only one release.
    folder.writeFile(RemoteRelease::RequestFileName, "x");
    setReleaseSignal(QStringLiteral("1"));

    tick();
    tick();

    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(releaseSignal(), QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(RemoteRelease::RequestFileName)));
}

TEST_F(RemoteReleaseTest, ATickNestedInTheMessageDoesNotReleaseAgain)
{
    folder.writeFile(RemoteRelease::RequestFileName, {});
    int nestedTicks = 0;
    // Only the first message starts a nested tick, so the nesting cannot recurse without end. The
    // nested tick runs while the outer release is still showing its message.
    screen.duringMessage = [&] {
        if (nestedTicks++ == 0)
            remote.TimerAbrir_Timer();
    };

    tick();

    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(db.count(History), 1);
}

TEST_F(RemoteReleaseTest, AFileThatCannotBeDeletedReleasesOnceAndIsLogged)
{
    // A folder by that name stands for a request file nobody can delete.
    folder.makeDir(RemoteRelease::RequestFileName + QStringLiteral("/locked"));

    for (int round = 0; round < 3; ++round)
        tick();

    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(errorLines(), 1);

    // Once the stuck folder is gone, a tick finds nothing. The new file written after that is a
    // new request.
    QDir(folder.file(RemoteRelease::RequestFileName)).removeRecursively();
    tick();
    folder.writeFile(RemoteRelease::RequestFileName, {});
    tick();
    EXPECT_EQ(releases(), 2) << "a new request file after the stuck one is gone is taken again";
}

// With both families plugged, only the Tupã device gets the release. Its request is marked manual
// and carries the two display lines padded with spaces. No pulse runs, so the PIN box is not
// cleared and releases() stays 0.
TEST_F(RemoteReleaseTest, PollReleasesThroughTupaOrControlIdAlone)
{
    setReleaseSignal(QStringLiteral("1"));
    dispatch.plug(DeviceFamily::Tupa, &tupa);
    dispatch.plug(DeviceFamily::ControlId, &controlId);
    tick();
    EXPECT_EQ(journal.filter(QStringLiteral(": release")), QStringList{QStringLiteral("tupa: release")});
    ASSERT_EQ(tupa.requests.size(), 1);
    EXPECT_TRUE(tupa.requests[0].manual);
    EXPECT_EQ(tupa.requests[0].displayLines,
              (ReleaseContext::DisplayLines{QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Liberação manual tupã"));
    EXPECT_EQ(releases(), 0);

    journal.clear();
    setReleaseSignal(QStringLiteral("1"));
    dispatch.plug(DeviceFamily::Tupa, nullptr);
    tick();
    // With Tupã unplugged the Control iD device releases. The only other context call is the PIN
    // box being focused, with no bio flag changes.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("controlid: release"), QStringLiteral("context: PIN box focused")}));
    ASSERT_EQ(controlId.requests.size(), 1);
    EXPECT_TRUE(controlId.requests[0].manual);
}

// The poll's release through the Tupã turnstile or the Control iD terminal alone is recorded
// only when that device reached its turnstile.
TEST_F(RemoteReleaseTest, PollReleaseThroughADeviceAloneIsRecordedOnlyWhenItReached)
{
    const auto liberados = [&] {
        return db.count(History, QStringLiteral("\"ação\" = ?"), {QStringLiteral("ACESSO LIVRE")});
    };
    // Each family is plugged alone, once failing and once reaching its turnstile. A history row
    // and the remote-release message appear only when the device reached the turnstile.
    for (RecordingDevice *device : {&tupa, &controlId}) {
        for (const bool throws : {true, false}) {
            SCOPED_TRACE((device == &tupa ? "tupa" : "control id") + std::string(throws ? ", throws" : ", reaches"));
            dispatch.plug(DeviceFamily::Tupa, device == &tupa ? &tupa : nullptr);
            dispatch.plug(DeviceFamily::ControlId, device == &controlId ? &controlId : nullptr);
            device->failing = throws;
            const int before = liberados();
            setReleaseSignal(QStringLiteral("1"));

            tick();

            EXPECT_EQ(liberados() - before, throws ? 0 : 1);
            EXPECT_EQ(screen.messages.last().text,
                      throws ? QStringLiteral("Catraca não liberada") : QStringLiteral("LIBERAÇÃO REMOTA"));
            device->failing = false;
            // The test clock is moved on between rounds.
            core::Clock::advance(2);
        }
    }
}

TEST(RemoteReleaseSender, LoopbackAndListedAddressesOnly)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"),
                     QStringLiteral("IPs autorizados para comandos UDP=192.168.0.20; 10.1.1.5,fe80::1")});
    const struct
    {
        const char *address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},    {"127.8.9.1", true},       {"::1", true},     {"::ffff:127.0.0.1", true},
        {"192.168.0.20", true}, {"::ffff:10.1.1.5", true}, {"fe80::1", true}, {"192.168.0.21", false},
        {"10.1.1.50", false},   {"0.0.0.0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemoteRelease::senderAllowed(QHostAddress(QString::fromLatin1(c.address))), c.allowed) << c.address;

    // Without the key, an address that was allowed before is refused.
    folder.writeIni({QStringLiteral("[Geral]")});
    EXPECT_FALSE(RemoteRelease::senderAllowed(QHostAddress(QStringLiteral("192.168.0.20"))));
}

TEST_F(RemoteReleaseTest, DatagramCommandsFromAllowedSendersOnly)
{
    const QHostAddress local(QHostAddress::LocalHost);
    const QHostAddress stranger(QStringLiteral("192.168.0.99"));
    // In these cases a datagram that starts with "LIB" in upper case asks for a release. A
    // datagram containing "|FACE|" in upper case is passed whole to the face callback, and one
    // datagram can ask for both. Case and a leading space matter.
    const struct
    {
        QByteArray datagram;
        QHostAddress sender;
        QStringList commands;
    } cases[] = {
        {"LIB", local, {QStringLiteral("Liberar acesso")}},
        {"LIBERAR", local, {QStringLiteral("Liberar acesso")}},
        {"lib", local, {}},
        {" LIB", local, {}},
        {"LIB|FACE|A00123", local, {QStringLiteral("Liberar acesso"), QStringLiteral("face LIB|FACE|A00123")}},
        {"x|FACE|CADASTRAR", local, {QStringLiteral("face x|FACE|CADASTRAR")}},
        {"x|face|CADASTRAR", local, {}},
        {"LIB", stranger, {}},
        {"x|FACE|EXCLUIR", stranger, {}},
    };
    for (const auto &c : cases) {
        commands.clear();
        remote.tcpSockAbre_DataArrival(c.datagram, c.sender);
        EXPECT_EQ(commands, c.commands) << c.datagram.constData();
    }
    // Two datagrams from the stranger are refused, but only one error line is written.
    EXPECT_EQ(errorLines(), 1) << "a refused sender is logged once";
}

TEST_F(RemoteReleaseTest, LoopbackDatagramReachesTheListener)
{
    UdpCommandListener listener([this](const QByteArray &datagram, const QHostAddress &sender) {
        remote.tcpSockAbre_DataArrival(datagram, sender);
    });
    // Port 0 lets the system pick a free port, which port() then reports.
    ASSERT_TRUE(listener.listen(0));
    ASSERT_NE(listener.port(), 0);

    QUdpSocket sender;
    sender.writeDatagram("LIB", QHostAddress::LocalHost, listener.port());

    // qWaitFor runs the event loop for up to five seconds, so the datagram can arrive and be
    // handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands.isEmpty(); }, 5000));
    EXPECT_EQ(commands, QStringList{QStringLiteral("Liberar acesso")});
}
