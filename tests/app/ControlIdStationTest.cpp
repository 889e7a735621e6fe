#include "app/Station.h"

#include "biometrics/FormCadDIG.h"
#include "core/ModalSeam.h"
#include "core/SettingsArea.h"
#include "fakes/controlid/ControlIdHttpTerminal.h"
#include "support/DemoFolder.h"

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The whole station on the demo folder with a main Control iD terminal, set up at start.
class ControlIdStationTest : public ::testing::Test
{
protected:
    ControlIdStationTest()
    {
        terminal.answer("/login.fcgi", R"({"session":"s3cr3tSession"})");
        terminal.answer("/create_objects.fcgi", R"({"ids":[5]})");
        demo.set(QStringLiteral("IP da catraca Control ID"), terminal.address());
        handoff::RealTimeBroadcast::Settings broadcast;
        broadcast.disabled = true;
        station = std::make_unique<Station>(broadcast, 0);
        station->window().show();
        started = station->start();
    }
    ~ControlIdStationTest() override { core::setModalAnswerer({}); }

    qsizetype sentTo(const char *page) const
    {
        return std::count_if(terminal.requests().cbegin(), terminal.requests().cend(),
                             [page](const auto &request) { return request.target.startsWith(page); });
    }
    QToolBar *faceToolbar()
    {
        return station->window()
            .findChild<QWidget *>(QStringLiteral("Picture3"))
            ->findChild<QToolBar *>(QStringLiteral("ToolbarVs1"));
    }

    fakes::ControlIdHttpTerminal terminal;
    testing_support::DemoFolder demo;
    std::unique_ptr<Station> station;
    bool started = false;
};

TEST_F(ControlIdStationTest, SetUpReleasedAndEnrollingOneAtATime)
{
    ASSERT_TRUE(started);
    // the set-up ends with the clock, having enabled the deletion and shown the face panel
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/set_system_time") == 1; }, 5000));
    EXPECT_TRUE(station->window().faceButton(2)->isEnabled());
    EXPECT_FALSE(station->window().findChild<QWidget *>(QStringLiteral("Picture3"))->isHidden());

    // "Liberar acesso" sends the action alone, once
    emit station->window().fechaButtonClicked(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo("/execute_actions") == 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(sentTo("/execute_actions"), 1);

    // while a face command's enrolment runs the face toolbar waits
    terminal.stall("/remote_enroll.fcgi");
    using Mailbox = biometrics::ReaderControl::CaixaComandoFacial;
    core::SaveSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key,
                      QStringLiteral("CADASTRAR|FACE|A00001|ANA"));
    station->tick(Station::Timer::ReaderWatch);
    EXPECT_FALSE(faceToolbar()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return faceToolbar()->isEnabled(); }, 10000));
    EXPECT_EQ(sentTo("/remote_enroll"), 1);

    // button 2 asks for the person to delete
    QString title;
    core::setModalAnswerer([&](QDialog &dialog) {
        title = dialog.findChild<QLabel *>(QStringLiteral("LblME"))->text();
        return int(QDialog::Rejected);
    });
    station->window().faceButton(2)->trigger();
    EXPECT_EQ(title, biometrics::FormCadDIG::DeletionTitle);
    EXPECT_TRUE(faceToolbar()->isEnabled());
    EXPECT_EQ(sentTo("/destroy_objects"), 0);
}

} // namespace
