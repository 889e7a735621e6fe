#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "app/DeviceFakes.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/Errors.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/ManualRelease.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/RemoteRelease.h"
#include "support/DemoFolder.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace station_release_turn {

using app_testing::Journal;
using handoff::DeviceFamily;
using handoff::ReleaseBound;
using handoff::ReleaseRequest;

constexpr int BoundMs = 300;
constexpr int WaitMs = 5000;

QString said(const QString &name, const ReleaseRequest &request)
{
    return name + (request.manual ? QStringLiteral(" manual") : QStringLiteral(" release ") + request.personCode);
}

// A turnstile that took the release at once (the Control iD terminal that let her through).
class ReachedTurnstile : public handoff::ReleaseTarget
{
public:
    ReachedTurnstile(QString name, Journal &journal) : m_name(std::move(name)), m_journal(journal) {}
    void release(const ReleaseRequest &request) override { m_journal << said(m_name, request); }

private:
    QString m_name;
    Journal &m_journal;
};

// A turnstile that answers its releases (SystemTech's 0x8C), frozen for the first one: that one
// waits for an answer in the release's own loop for the whole bound, and meanwhile runs what the
// test posted into that loop. It answers the ones after.
class FrozenTurnstile : public handoff::ReleaseTarget
{
public:
    FrozenTurnstile(QString name, Journal &journal) : m_name(std::move(name)), m_journal(journal) {}

    void release(const ReleaseRequest &request) override
    {
        m_journal << said(m_name, request);
        if (!std::exchange(frozen, false))
            return;
        for (const std::function<void()> &event : std::exchange(meanwhile, {}))
            QTimer::singleShot(0, event);
        ReleaseBound::waitFor([] { return false; });
        m_journal << m_name + QStringLiteral(" wait over");
        throw core::StationError(core::ErrorNumber::None, QStringLiteral("sem resposta da catraca"));
    }

    bool frozen = true;
    QList<std::function<void()>> meanwhile;

private:
    QString m_name;
    Journal &m_journal;
};

// Another program's connection, on a thread of its own, holding the write lock of the whole
// database while the station's thread waits for it: the keys typed meanwhile at the station's
// window are queued for it as the window system queues them, then the lock is let go.
class OtherProgramHoldingTheDatabase
{
public:
    OtherProgramHoldingTheDatabase(const testing_support::DemoFolder &demo, QWindow *typedAt, QString typed)
        : m_sqliteFile(demo.databaseFile())
        , m_hold(testing_support::TestDatabase::holdWriteLock())
        , m_typedAt(typedAt)
        , m_typed(std::move(typed))
    {
        std::promise<bool> held;
        std::future<bool> isHeld = held.get_future();
        m_thread = std::thread([this, held = std::move(held)]() mutable { run(held); });
        m_held = isHeld.get();
    }
    ~OtherProgramHoldingTheDatabase()
    {
        stationWaits();
        m_thread.join();
    }
    OtherProgramHoldingTheDatabase(const OtherProgramHoldingTheDatabase &) = delete;
    OtherProgramHoldingTheDatabase &operator=(const OtherProgramHoldingTheDatabase &) = delete;

    bool held() const { return m_held; }
    // The station's thread is about to wait for the lock.
    void stationWaits()
    {
        if (!std::exchange(m_told, true))
            m_stationWaits.set_value();
    }

private:
    void run(std::promise<bool> &held)
    {
        const QString name = QStringLiteral("gym-management");
        {
            QSqlDatabase other = testing_support::TestDatabase::onServer()
                                     ? testing_support::TestDatabase::openOnServer(name)
                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            if (!testing_support::TestDatabase::onServer()) {
                other.setDatabaseName(m_sqliteFile);
                other.open();
            }
            QSqlQuery query(other);
            bool holding = other.isOpen();
            for (const QString &statement : m_hold)
                holding = holding && query.exec(statement);
            held.set_value(holding);
            m_stationWaits.get_future().wait();
            // The station's thread waits now: what is typed stays queued for its window.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const QChar digit : m_typed) {
                const int key = Qt::Key_0 + digit.digitValue();
                QCoreApplication::postEvent(m_typedAt, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, digit));
                QCoreApplication::postEvent(m_typedAt, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, digit));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            query.exec(testing_support::TestDatabase::releaseWriteLock());
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString m_sqliteFile;
    QStringList m_hold;
    QWindow *m_typedAt;
    QString m_typed;
    std::promise<void> m_stationWaits;
    bool m_told = false;
    bool m_held = false;
    std::thread m_thread;
};

class StationReleaseTurnTest : public ::testing::Test
{
protected:
    StationReleaseTurnTest()
    {
        ReleaseBound::setMs(BoundMs);
        demo.set(QStringLiteral("Usar liberação externa (SIM/NÃO)"), QStringLiteral("SIM"));
        core::setModalAnswerer([this](QDialog &dialog) {
            if (qobject_cast<handoff::MemberInfoForm *>(&dialog)) {
                ++memberWindows;
                liberarAcessoEnabledInWindow << liberarAcessoEnabled();
            }
            return int(core::MsgBoxOk);
        });
    }
    ~StationReleaseTurnTest() override { ReleaseBound::setMs(ReleaseBound::DefaultMs); }

    // The station with the terminal and the frozen turnstile; the polls are ticked by the tests.
    bool start()
    {
        station.reset();
        station = std::make_unique<Station>(noBroadcast(), 0);
        station->window().show();
        if (!station->start())
            return false;
        handoff::ReleaseDispatch &dispatch = station->releaseDispatch();
        dispatch.plug(DeviceFamily::ControlId, &terminal);
        dispatch.plug(DeviceFamily::SystemTech, &frozen);
        station->window().fechaButton(core::MainWindow::LiberarAcessoButton)->setEnabled(true);
        station->timer(Station::Timer::RemoteReleasePoll).stop();
        station->timer(Station::Timer::FacePoll).stop();
        return true;
    }

    void clickLiberarAcesso() { station->window().fechaButton(core::MainWindow::LiberarAcessoButton)->trigger(); }
    bool liberarAcessoEnabled() const
    {
        return station->window().fechaButton(core::MainWindow::LiberarAcessoButton)->isEnabled();
    }
    void sendLib()
    {
        QUdpSocket sender;
        sender.writeDatagram("LIB", QHostAddress::LocalHost, station->commandPort());
    }
    // The release file asks for a release, which goes to the Control iD terminal alone.
    void askAReleaseThatOnlyTheHungTerminalGets(FrozenTurnstile &hung, ReachedTurnstile &systemTech)
    {
        handoff::ReleaseDispatch &dispatch = station->releaseDispatch();
        dispatch.plug(DeviceFamily::ControlId, &hung);
        dispatch.plug(DeviceFamily::SystemTech, &systemTech);
        demo.folder.writeFile(handoff::RemoteRelease::RequestFileName, {});
    }
    static int rows(const QString &acao)
    {
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"), {acao})
            .toInt();
    }

    testing_support::DemoFolder demo;
    Journal journal;
    ReachedTurnstile terminal{QStringLiteral("controlid"), journal};
    FrozenTurnstile frozen{QStringLiteral("systemtech"), journal};
    std::unique_ptr<Station> station;
    int memberWindows = 0;
    QList<bool> liberarAcessoEnabledInWindow;
};

// Ana's PIN while her release waits on the frozen SystemTech: every source that can run inside
// that wait does (the toolbar's button, a "LIB" datagram, the release file and the settings-area
// request, the release time-out of the access before, a PIN typed at the window, an
// identification a device read). None of them releases or decides inside her wait: her verdict
// is the terminal's (it got her release), so her row is written and her window shown; then each
// runs in its turn, the toolbar's release once however often it was asked, and the device's
// identification, refused at the device, never.
TEST_F(StationReleaseTurnTest, NothingArrivingDuringAReleasesWaitChangesItsVerdict)
{
    ASSERT_TRUE(start());
    demo.folder.writeFile(handoff::RemoteRelease::RequestFileName, {});
    QStringList duringTheWait;
    frozen.meanwhile = {
        [this] { clickLiberarAcesso(); },
        [this] { sendLib(); },
        [this] { station->tick(Station::Timer::ReleaseTimeout); },
        [this] { station->tick(Station::Timer::RemoteReleasePoll); },
        [this] { QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101")); },
        [this] { station->pinBox().handOver(QStringLiteral("000003"), &terminal); },
        [this, &duringTheWait] {
            QTest::qWait(20); // the datagram read
            duringTheWait = journal;
        },
    };
    const int rowsBefore = historyRows();

    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000001"));

    EXPECT_EQ(duringTheWait,
              (Journal{QStringLiteral("controlid release A00001"), QStringLiteral("systemtech release A00001")}));
    EXPECT_EQ(journal.mid(0, 3),
              (Journal{QStringLiteral("controlid release A00001"), QStringLiteral("systemtech release A00001"),
                       QStringLiteral("systemtech wait over")}));
    EXPECT_EQ(historyRows(), rowsBefore + 1);
    EXPECT_EQ(memberWindows, 1);
    EXPECT_TRUE(station->timer(Station::Timer::ReleaseTimeout).isActive())
        << "the access before ended inside the wait; hers runs its own time";

    // What waited runs in its turn: the toolbar's release once (the external release leaves the
    // terminal out), the staff user's PIN decided and released.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return journal.contains(QStringLiteral("systemtech manual")) && memberWindows == 2; }, WaitMs))
        << journal.join(QLatin1Char('\n')).toStdString();
    QTest::qWait(50);
    EXPECT_EQ(journal.count(QStringLiteral("systemtech manual")), 1) << journal.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal.count(QStringLiteral("controlid release U00001")), 1)
        << journal.join(QLatin1Char('\n')).toStdString();
    // The release file was taken when the poll found it and released in its turn, once.
    EXPECT_FALSE(QFileInfo::exists(demo.folder.file(handoff::RemoteRelease::RequestFileName)));
    ASSERT_TRUE(QTest::qWaitFor([] { return rows(QStringLiteral("ACESSO LIVRE")) == 1; }, WaitMs));
    station->tick(Station::Timer::RemoteReleasePoll);
    QTest::qWait(50);
    EXPECT_EQ(rows(QStringLiteral("ACESSO LIVRE")), 1);
}

// A request a poll finds while a release waits takes its place in the queue then: the request
// found first (the settings-area "1", the release file, a card the card program left) runs before
// a PIN typed and a "LIB" sent after it, however the poll yields while it takes the request.
TEST_F(StationReleaseTurnTest, APollsRequestRunsInTheOrderItCameAmongTheOthers)
{
    const struct
    {
        const char *name;
        std::function<void(const testing_support::DemoFolder &)> ask;
        Station::Timer poll;
        Journal released;
    } cases[] = {
        {"settings-area request",
         [](const testing_support::DemoFolder &) {
             core::SaveSetting(handoff::RemoteRelease::SignalApplication, handoff::RemoteRelease::SignalSection,
                               handoff::RemoteRelease::SignalKey, QStringLiteral("1"));
             core::flushSettings();
         },
         Station::Timer::RemoteReleasePoll,
         {QStringLiteral("controlid manual")}},
        {"release file",
         [](const testing_support::DemoFolder &gym) {
             gym.folder.writeFile(handoff::RemoteRelease::RequestFileName, {});
         },
         Station::Timer::RemoteReleasePoll,
         {QStringLiteral("controlid manual")}},
        {"card program's card",
         [](const testing_support::DemoFolder &) {
             core::GravaRegistro(core::RegistryCurrentUser, handoff::CardProgramMailbox::CardSubkey,
                                 handoff::CardProgramMailbox::CardValue, QStringLiteral("5203"));
             core::flushSettings();
         },
         Station::Timer::CardProgramPoll,
         {QStringLiteral("controlid release A00002"), QStringLiteral("systemtech release A00002")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start());
        core::execute(QStringLiteral("UPDATE alunos SET controle = '5203' WHERE Codigo = 2"));
        ASSERT_EQ(handoff::findPersonByCard(QStringLiteral("5203")), QStringLiteral("A00002"));
        FrozenTurnstile hung(QStringLiteral("controlid"), journal);
        ReachedTurnstile systemTech(QStringLiteral("systemtech"), journal);
        station->releaseDispatch().plug(DeviceFamily::ControlId, &hung);
        station->releaseDispatch().plug(DeviceFamily::SystemTech, &systemTech);
        journal.clear();
        memberWindows = 0;
        hung.meanwhile = {
            [this, &c] {
                c.ask(demo);
                station->tick(c.poll);
            },
            [this] { QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101")); },
            [this] { sendLib(); },
            [] { QTest::qWait(20); }, // the datagram read
        };

        QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000001"));

        ASSERT_TRUE(QTest::qWaitFor([this] { return journal.contains(QStringLiteral("systemtech manual")); }, WaitMs))
            << journal.join(QLatin1Char('\n')).toStdString();
        const Journal expected = Journal{QStringLiteral("controlid release A00001"), QStringLiteral("controlid wait over"),
                                         QStringLiteral("systemtech release A00001")}
                                 + c.released
                                 + Journal{QStringLiteral("controlid release U00001"),
                                           QStringLiteral("systemtech release U00001"),
                                           QStringLiteral("systemtech manual")};
        EXPECT_EQ(journal, expected) << journal.join(QLatin1Char('\n')).toStdString();
        core::Clock::advance(60);
    }
}

// The toolbar's release is the one waiting: a PIN typed meanwhile waits for it and is decided
// after; an identification a device read is refused at the device and never decided; a second
// click and the release file do not release inside it. Its verdict is its own: the frozen
// turnstile was its only way, so it says so.
TEST_F(StationReleaseTurnTest, AnIdentificationDuringAManualReleasesWaitWaitsForIt)
{
    ASSERT_TRUE(start());
    station->releaseDispatch().plug(DeviceFamily::ControlId, nullptr);
    demo.folder.writeFile(handoff::RemoteRelease::RequestFileName, {});
    QStringList duringTheWait;
    bool refused = false;
    frozen.meanwhile = {
        [this] { QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101")); },
        [this] { clickLiberarAcesso(); },
        [this] { station->tick(Station::Timer::RemoteReleasePoll); },
        [this, &refused] { refused = !station->pinBox().handOver(QStringLiteral("000001"), &terminal).released; },
        [this, &duringTheWait] { duringTheWait = journal; },
    };
    const qsizetype logged = demo.folder.errorLog().size();

    clickLiberarAcesso();

    EXPECT_EQ(duringTheWait, Journal{QStringLiteral("systemtech manual")});
    EXPECT_TRUE(refused);
    EXPECT_EQ(demo.folder.errorLog()
                  .mid(logged)
                  .filter(QStringLiteral("Identificação recusada: outra decisão em andamento"))
                  .size(),
              1);
    EXPECT_EQ(station->window().mensagem(), QStringLiteral("CATRACA NÃO LIBERADA"));
    EXPECT_EQ(memberWindows, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return memberWindows == 1; }, WaitMs))
        << journal.join(QLatin1Char('\n')).toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(journal.contains(QStringLiteral("systemtech release U00001")));
    EXPECT_FALSE(journal.contains(QStringLiteral("systemtech release A00001"))) << "never decided late";
}

// The release file's release goes to the Control iD terminal alone, which hangs: a "LIB" datagram
// meanwhile waits for that release's verdict (the status line says so), then releases as the
// toolbar does; the file's release, which reached nothing, writes no row.
TEST_F(StationReleaseTurnTest, ALibDuringTheReleaseFilesWaitRunsAfterIt)
{
    ASSERT_TRUE(start());
    FrozenTurnstile hung(QStringLiteral("controlid"), journal);
    ReachedTurnstile systemTech(QStringLiteral("systemtech"), journal);
    askAReleaseThatOnlyTheHungTerminalGets(hung, systemTech);
    Journal duringTheWait;
    QString statusDuringTheWait;
    hung.meanwhile = {
        [this] { sendLib(); },
        [&] {
            QTest::qWait(20); // the datagram read
            duringTheWait = journal;
            statusDuringTheWait = station->window().label(core::Screen::Label::InfoExtra);
        },
    };

    station->tick(Station::Timer::RemoteReleasePoll);

    EXPECT_EQ(duringTheWait, Journal{QStringLiteral("controlid manual")});
    EXPECT_EQ(statusDuringTheWait, handoff::ManualRelease::WaitingText);
    EXPECT_EQ(rows(QStringLiteral("ACESSO LIVRE")), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return journal.contains(QStringLiteral("systemtech manual")); }, WaitMs))
        << journal.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal, (Journal{QStringLiteral("controlid manual"), QStringLiteral("controlid wait over"),
                                QStringLiteral("systemtech manual")}));
    EXPECT_NE(station->window().label(core::Screen::Label::InfoExtra), handoff::ManualRelease::WaitingText);
}

// The release file's release hangs on the Control iD terminal; a PIN is typed, then a "LIB"
// comes: each runs after it in the order it came, the PIN's decision and release first.
TEST_F(StationReleaseTurnTest, WhatWaitsForTheTurnRunsInTheOrderItCame)
{
    ASSERT_TRUE(start());
    FrozenTurnstile hung(QStringLiteral("controlid"), journal);
    ReachedTurnstile systemTech(QStringLiteral("systemtech"), journal);
    askAReleaseThatOnlyTheHungTerminalGets(hung, systemTech);
    hung.meanwhile = {
        [this] { QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101")); },
        [this] { sendLib(); },
        [] { QTest::qWait(20); }, // the datagram read
    };

    station->tick(Station::Timer::RemoteReleasePoll);

    ASSERT_TRUE(QTest::qWaitFor([this] { return journal.contains(QStringLiteral("systemtech manual")); }, WaitMs))
        << journal.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal, (Journal{QStringLiteral("controlid manual"), QStringLiteral("controlid wait over"),
                                QStringLiteral("controlid release U00001"), QStringLiteral("systemtech release U00001"),
                                QStringLiteral("systemtech manual")}));
    EXPECT_EQ(memberWindows, 1);
}

// The member window keeps clicks off the main window: while it is open the toolbar's "Liberar
// acesso" shows it cannot be clicked, and afterwards it is as it was.
TEST_F(StationReleaseTurnTest, LiberarAcessoCannotBeClickedWhileTheMemberWindowIsOpen)
{
    ASSERT_TRUE(start());
    frozen.frozen = false;

    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101"));

    EXPECT_EQ(liberarAcessoEnabledInWindow, QList<bool>{false});
    EXPECT_TRUE(liberarAcessoEnabled());
}

// Ana's decision waits for the database another program holds; a PIN typed at the window meanwhile
// stays queued for it until her member window opens over it. The keys reach the PIN box, and the
// PIN is decided in its turn once her window has closed.
TEST_F(StationReleaseTurnTest, APinTypedWhileTheWindowWaitsOnTheDatabaseIsDecidedAfterTheMemberWindow)
{
    ASSERT_TRUE(start());
    ReachedTurnstile systemTech(QStringLiteral("systemtech"), journal);
    station->releaseDispatch().plug(DeviceFamily::SystemTech, &systemTech);
    station->window().activateWindow();
    station->window().txtSenha()->setFocus();
    const int rowsBefore = historyRows();

    OtherProgramHoldingTheDatabase other(demo, station->window().windowHandle(), QStringLiteral("000101"));
    ASSERT_TRUE(other.held());
    core::Database::setStatementListener([&other](const QString &sql, const QVariantList &) {
        if (sql.startsWith(QStringLiteral("INSERT"), Qt::CaseInsensitive)
            || sql.startsWith(QStringLiteral("UPDATE"), Qt::CaseInsensitive))
            other.stationWaits();
    });
    const auto noListener = qScopeGuard([] { core::Database::setStatementListener({}); });
    Journal whileHerWindowWasOpen;
    QString boxWhileHerWindowWasOpen;
    core::setModalAnswerer([&](QDialog &dialog) {
        if (!qobject_cast<handoff::MemberInfoForm *>(&dialog) || ++memberWindows > 1)
            return int(core::MsgBoxOk);
        // Her window really opens over the main window, and closes as her access ends.
        QTimer::singleShot(0, &dialog, [&] {
            whileHerWindowWasOpen = journal;
            boxWhileHerWindowWasOpen = station->window().txtSenha()->text();
            station->tick(Station::Timer::ReleaseTimeout);
        });
        return dialog.exec();
    });

    QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000001"));

    ASSERT_TRUE(QTest::qWaitFor([this] { return journal.contains(QStringLiteral("controlid release U00001")); },
                                WaitMs))
        << journal.join(QLatin1Char('\n')).toStdString() << "\nin the box: " << boxWhileHerWindowWasOpen.toStdString();
    EXPECT_EQ(whileHerWindowWasOpen,
              (Journal{QStringLiteral("controlid release A00001"), QStringLiteral("systemtech release A00001")}));
    EXPECT_EQ(journal, (Journal{QStringLiteral("controlid release A00001"), QStringLiteral("systemtech release A00001"),
                                QStringLiteral("controlid release U00001"), QStringLiteral("systemtech release U00001")}));
    EXPECT_EQ(memberWindows, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyRows() == rowsBefore + 2; }, WaitMs));
}

// The window closed (its close button, SIGTERM) while a release waits: nothing crashes, the
// program ends, and the release keeps its verdict: the terminal got it, so the row is written.
TEST_F(StationReleaseTurnTest, TheWindowClosedDuringAReleasesWaitEndsTheStationWithoutChangingIt)
{
    const struct
    {
        const char *name;
        std::function<void()> end;
    } cases[] = {
        {"close button", [this] { station->window().fechaButton(core::MainWindow::FecharButton)->trigger(); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start());
        demo.exitCode = -1;
        frozen.frozen = true;
        frozen.meanwhile = {c.end};
        journal.clear();
        const int rowsBefore = historyRows();

        QTest::keyClicks(station->window().txtSenha(), QStringLiteral("000101"));

        EXPECT_EQ(demo.exitCode, 0);
        EXPECT_TRUE(journal.contains(QStringLiteral("systemtech wait over")));
        EXPECT_EQ(historyRows(), rowsBefore + 1);
        core::Clock::advance(60);
    }
}

} // namespace station_release_turn
