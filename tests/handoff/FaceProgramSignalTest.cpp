#include "handoff/FaceProgramSignal.h"

#include "FaceMailboxValue.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "core/StationState.h"
#include "handoff/FaceMailbox.h"
#include "support/RegistryFolder.h"

#include <QFile>
#include <QLockFile>
#include <QThread>
#include <gtest/gtest.h>

using handoff::FaceMailbox;
using handoff::FaceProgramSignal;
using handoff_testing::mailbox;
using handoff_testing::setMailbox;

namespace {

class FaceProgramSignalTest : public ::testing::Test
{
protected:
    FaceProgramSignalTest() { state.ProgramaFaceIniciado = true; }

    testing_support::RegistryFolder registry;
    core::StationState state;
    FaceProgramSignal signal{state};
};

TEST_F(FaceProgramSignalTest, AWordWaitsWhileAFaceIsInTheMailbox)
{
    setMailbox(QStringLiteral("A00123"));
    signal.send(FaceProgramSignal::Pare);
    signal.deliverHeld();
    EXPECT_EQ(mailbox(), QStringLiteral("A00123"));
    EXPECT_EQ(signal.held(), FaceProgramSignal::Pare);

    setMailbox(FaceMailbox::Ready); // the face was taken
    signal.deliverHeld();
    EXPECT_EQ(mailbox(), FaceProgramSignal::Pare);
    ASSERT_TRUE(core::flushSettings());
    signal.deliverHeld();
    EXPECT_EQ(signal.held(), QString()) << "in the file";
}

// The face program writes through the mailbox's lock file, as the station does. It holds the
// lock while the station has read "PRONTO" and waits to write its word, then leaves its face.
TEST_F(FaceProgramSignalTest, AFaceLeftBetweenTheReadAndTheWriteIsKept)
{
    setMailbox(FaceMailbox::Ready);
    ASSERT_TRUE(core::flushSettings());
    const QString path = core::settingsAreaFile();
    QLockFile programLock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(programLock.tryLock(0));

    QThread *program = QThread::create([&] {
        QThread::msleep(100); // the station has read the mailbox and waits for the lock
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("[ACESSO\\ACESSO]\nACESSO=\"A00123\"\n");
        file.close();
        programLock.unlock();
    });
    program->start();
    signal.send(FaceProgramSignal::Pare);
    program->wait();
    delete program;
    ASSERT_TRUE(core::flushSettings());

    EXPECT_EQ(mailbox(), QStringLiteral("A00123"));
    signal.deliverHeld();
    EXPECT_EQ(signal.held(), FaceProgramSignal::Pare);
}

} // namespace
