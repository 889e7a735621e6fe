/*
 * Checks how the face mailbox handles a value in the settings area on each TimerFace_Timer tick. A
 * code marked SIM in Faces.ini goes to the PIN box's decision, any other person code only shows a
 * message, and every value handled is answered with Ready. The fixture's decision records the PIN
 * from the window and whether the release context was biometric at that moment. It can also leave
 * a next face in the mailbox or run a tick from inside the decision, which exercises re-entry and
 * overlapping faces. Tests write the mailbox with setMailbox and read it with mailbox().
 */
#include "FaceMailboxValue.h"
#include "handoff/FaceMailbox.h"

#include "ReleaseFakes.h"
#include "core/database/SharedDatabase.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsArea.h"
#include "core/window/MainWindow.h"
#include "handoff/PinBox.h"
#include "support/ReadOnlyFile.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <utility>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// The face program's mailbox with "Faces.ini" in the data folder; the decision records the
// code handed over and whether the release would answer as a face.
class FaceMailboxTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so pinBox comes before face, which is given it along
    // with context, screen and database; the constructor body then writes the ini and Faces.ini
    // before any tick runs.
    FaceMailboxTest()
        : context(journal)
        , pinBox({window.txtSenha(), {}, nullptr}, window,
                 [this] {
                     decided.append(window.pin());
                     bioWhileDeciding = context.bio;
                     // std::exchange empties faceDuringDecision, so the next face is left once
                     // only, even if the decision runs again.
                     if (!faceDuringDecision.isEmpty())
                         setMailbox(std::exchange(faceDuringDecision, QString()));
                     // A tick from inside the decision lets the test check that the face being
                     // decided is not taken a second time.
                     if (tickDuringDecision)
                         face.TimerFace_Timer();
                 })
        , face(pinBox, context, screen, database)
    {
        // The station's ini points the database at the test database folder; openAtStartup depends
        // on it, so the ini has to be written first.
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + db.folder(),
                         QStringLiteral("Fotos=") + folder.makeDir(QStringLiteral("fotos"))});
        EXPECT_TRUE(database.openAtStartup());
        QFile faces(db.folder() + FaceMailbox::FacesFile);
        EXPECT_TRUE(faces.open(QIODevice::WriteOnly));
        // Under [ID], A00123 and A00125 are SIM; A00124 is listed but NAO, which the cases show is
        // treated as unregistered.
        faces.write("[ID]\r\nA00123=SIM\r\nA00124=NAO\r\nA00125=SIM\r\n");
    }

    StationFolder folder;
    TestDatabase db;
    core::SharedDatabase database;
    testing_support::RegistryFolder registry;
    Journal journal;
    FakeContext context;
    core::MainWindow window;
    RecordingScreen screen;
    QStringList decided;
    bool bioWhileDeciding = false;
    bool tickDuringDecision = false;
    QString faceDuringDecision; // the program leaves its next face while the first is decided
    PinBox pinBox;
    FaceMailbox face;
};

TEST_F(FaceMailboxTest, ARegisteredFaceIsHandedOverAndEveryValueIsAnsweredReady)
{
    const QString unregistered = QStringLiteral("Reconhecimento facial sem registro\r\n");
    const struct
    {
        const char *name;
        QString value;
        QStringList decided;
        QStringList messages;
    } cases[] = {
        {"registered", QStringLiteral("A00123"), {"A00123"}, {}},
        {"registered without SIM", QStringLiteral("A00124"), {}, {unregistered + QStringLiteral("A00124")}},
        {"not in Faces.ini", QStringLiteral("U00007"), {}, {unregistered + QStringLiteral("U00007")}},
        {"five characters", QStringLiteral("A0012"), {}, {}},
        {"not a person code", QStringLiteral("A0012X"), {}, {}},
        {"the station's own PARE", QStringLiteral("PARE"), {}, {}},
        {"PRONTO itself", QStringLiteral("PRONTO"), {}, {}},
    };
    // All cases share one fixture, so the decisions and messages are cleared each time and the
    // mailbox is written fresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decided.clear();
        screen.messages.clear();
        setMailbox(c.value);

        face.TimerFace_Timer();

        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(screen.messageTexts(), c.messages);
        EXPECT_EQ(mailbox(), FaceMailbox::Ready);
    }
}

// A settings area the station cannot write: the face is decided once, not at every tick, as the
// mailbox reads answered while the file keeps the face, and a face the program leaves next is taken.
TEST_F(FaceMailboxTest, AFaceThatCannotBeAnsweredIsDecidedOnceUntilTheMailboxChanges)
{
    setMailbox(QStringLiteral("A00123"));
    ASSERT_TRUE(core::flushSettings());
    {
        // Only the three ticks inside this block run while the settings area cannot be written.
        const testing_support::ReadOnlyFile readOnly(core::registryFolder());
        for (int tick = 0; tick < 3; ++tick) {
            face.TimerFace_Timer();
            ASSERT_TRUE(core::flushSettings());
        }
    }
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_EQ(mailbox(), FaceMailbox::Ready);
    // This reads the file directly, so it shows the face still on disk even though mailbox() reads
    // Ready.
    EXPECT_EQ(core::KeyValueStore(core::settingsAreaFile())
                  .value(FaceMailbox::Application + u'\\' + FaceMailbox::Section, FaceMailbox::Key)
                  .value,
              QStringLiteral("A00123"));
    const QStringList log = folder.errorLog();
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("somente leitura"))) << log[0].toStdString();

    // An unchanged mailbox is not decided again; a new value such as A00125 counts as a change and
    // is decided.
    face.TimerFace_Timer();
    EXPECT_EQ(decided.size(), 1);
    setMailbox(QStringLiteral("A00125"));
    face.TimerFace_Timer();
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("A00125")}));
    EXPECT_EQ(mailbox(), FaceMailbox::Ready);
}

TEST_F(FaceMailboxTest, AFaceIsReleasedAsBiometricOnlyWhileItIsDecided)
{
    setMailbox(QStringLiteral("A00123"));

    face.TimerFace_Timer();

    // The release answers as biometric only during the decision and not after it, while the
    // system-tech lines set for the face stay in place.
    EXPECT_TRUE(bioWhileDeciding);
    EXPECT_FALSE(context.bio);
    EXPECT_EQ(context.systemTech, (ReleaseContext::SystemTechLines{QStringLiteral("RECONHECIMENTO"),
                                                                   QStringLiteral("FACIAL"), QString(), QString()}));
}

TEST_F(FaceMailboxTest, ATickInsideTheDecisionDoesNotDecideTheSameFaceAgain)
{
    tickDuringDecision = true;
    setMailbox(QStringLiteral("A00123"));

    face.TimerFace_Timer();

    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
    EXPECT_EQ(mailbox(), FaceMailbox::Ready);
}

TEST_F(FaceMailboxTest, AFaceLeftWhileTheLastOneIsDecidedIsTakenAtTheNextTick)
{
    setMailbox(QStringLiteral("A00123"));
    faceDuringDecision = QStringLiteral("A00125");

    face.TimerFace_Timer();
    // The face left inside the decision is not overwritten by Ready, so the next tick still finds
    // and takes it.
    EXPECT_EQ(mailbox(), QStringLiteral("A00125")) << "not answered over";
    face.TimerFace_Timer();

    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("A00125")}));
    EXPECT_EQ(mailbox(), FaceMailbox::Ready);
}

// The face program's face waits in its mailbox, unanswered, while another person is decided,
// and the first tick after takes it; an unregistered face waits the same.
TEST_F(FaceMailboxTest, AFaceDuringAnotherDecisionWaitsAndIsTakenRightAfter)
{
    bool otherDecision = true;
    // While the query reports another decision, ticks leave the mailbox untouched and show
    // nothing, even the unregistered code's message.
    pinBox.setDecidingQuery([&] { return otherDecision; });
    const struct
    {
        QString value;
        QStringList decided;
        QStringList messages;
    } cases[] = {
        {QStringLiteral("A00123"), {QStringLiteral("A00123")}, {}},
        {QStringLiteral("U00007"), {}, {QStringLiteral("Reconhecimento facial sem registro\r\nU00007")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        decided.clear();
        screen.messages.clear();
        otherDecision = true;
        setMailbox(c.value);

        face.TimerFace_Timer();
        face.TimerFace_Timer();
        EXPECT_TRUE(decided.isEmpty());
        EXPECT_TRUE(screen.messages.isEmpty());
        EXPECT_EQ(mailbox(), c.value) << "not answered while it waits";

        otherDecision = false;
        face.TimerFace_Timer();
        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(screen.messageTexts(), c.messages);
        EXPECT_EQ(mailbox(), FaceMailbox::Ready);
    }
    // Waiting writes nothing to the error log, unlike a refusal.
    EXPECT_TRUE(folder.errorLog().isEmpty()) << "nothing refused";
}

TEST_F(FaceMailboxTest, AnEmptyMailboxIsLeftAlone)
{
    // An empty mailbox stays empty rather than being set to Ready.
    setMailbox({});

    face.TimerFace_Timer();

    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(mailbox(), QString());
}

} // namespace
