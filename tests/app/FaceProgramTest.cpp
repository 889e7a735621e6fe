/*
 * Tests how the station starts an external face program and talks to it through the face mailbox
 * setting. Each test builds an unstarted Station on a demo folder. installFaceProgram writes a
 * shell script into a temporary folder under the expected name, and setFaceFolder points the demo
 * setting at that folder, so start() can run it. The tests then activate the main window or a
 * dialog it owns, or close the window, and read the mailbox. With no folder configured, the
 * mailbox keeps its default value.
 */
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "app/DeviceFakes.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "core/StationState.h"
#include "support/DemoFolder.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using app_testing::faceMailbox;

namespace {

// A face program that writes the arguments it was started with next to itself.
const QByteArray FakeFaceProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";

class FaceProgramTest : public ::testing::Test
{
protected:
    // The station is built but not started, so each test can install the program and set the
    // folder before calling start().
    FaceProgramTest() { station = std::make_unique<Station>(noBroadcast(), 0); }

    void installFaceProgram()
    {
        // The file takes the name that the failure text in AFolderWithoutTheProgramEndsTheStation
        // names, but its content is a shell script.
        QFile program(programFolder.filePath(QStringLiteral("Quiveltor.exe")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(FakeFaceProgram);
        program.close();
        // Owner execute permission is set after closing, so the script can be run directly as the
        // program.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void setFaceFolder()
    {
        // The folder is given with a trailing slash, and the expected failure text shows a single
        // slash before the file name.
        demo.set(QStringLiteral("Caminho do executavel Quiveltor.exe"), programFolder.path() + "/");
    }
    QString argsFile() const { return programFolder.filePath(QStringLiteral("args.txt")); }
    // The main window or a box of the station's own takes the activation.
    static void activate(QWidget &window)
    {
        // The window must be shown before it can become active; setActiveWindow then delivers the
        // activation that the station hears.
        window.show();
        QApplication::setActiveWindow(&window);
    }

    testing_support::DemoFolder demo;
    QTemporaryDir programFolder;
    std::unique_ptr<Station> station;
};

TEST_F(FaceProgramTest, IsStartedWithItsArgumentAndHearsTheWindowsActivation)
{
    installFaceProgram();
    setFaceFolder();
    ASSERT_TRUE(station->start());
    EXPECT_TRUE(station->stationState().ProgramaFaceIniciado);
    EXPECT_TRUE(station->timer(Station::Timer::FacePoll).isActive());
    // The program runs on its own, so the test polls for up to 5 s until args.txt holds exactly
    // the one argument and printf's newline.
    const bool argumentsWritten = QTest::qWaitFor(
        [this] {
            QFile args(argsFile());
            return args.open(QIODevice::ReadOnly) && args.readAll() == "{FACE}ACESSO\n";
        },
        5000);
    ASSERT_TRUE(argumentsWritten);

    // A dialog parented to the main window stands for a box of the station's own.
    QDialog ownBox(&station->window());
    activate(station->window());
    activate(ownBox);
    EXPECT_EQ(faceMailbox(), QStringLiteral("PARE"));
    activate(station->window());
    EXPECT_EQ(faceMailbox(), QStringLiteral("PRONTO"));

    station->window().close();
    EXPECT_EQ(faceMailbox(), QStringLiteral("SAIR"));
    EXPECT_EQ(demo.exitCode, 0);
}

// A face the program left is not lost to the station's words: they wait for TimerFace.
TEST_F(FaceProgramTest, AFaceNotYetTakenKeepsTheWordWaiting)
{
    installFaceProgram();
    setFaceFolder();
    ASSERT_TRUE(station->start());
    QDialog ownBox(&station->window());
    activate(station->window());

    // A code written into the mailbox stands for a face that the program left and the station has
    // not yet taken.
    core::SaveSetting(handoff::FaceMailbox::Application, handoff::FaceMailbox::Section, handoff::FaceMailbox::Key,
                      QStringLiteral("A00001"));
    activate(ownBox);
    // The activation must not overwrite the pending code with PARE.
    EXPECT_EQ(faceMailbox(), QStringLiteral("A00001"));

    // The FacePoll tick takes the code and only then writes the delayed PARE.
    station->tick(Station::Timer::FacePoll);
    EXPECT_TRUE(station->window().mensagem().contains(QStringLiteral("A00001"))); // the face was taken
    EXPECT_EQ(faceMailbox(), QStringLiteral("PARE"));
    // After the flush, the next tick finds the PARE the station wrote itself, and holds nothing to
    // send again.
    ASSERT_TRUE(core::flushSettings());
    station->tick(Station::Timer::FacePoll);
    EXPECT_EQ(station->faceSignal().held(), QString()) << "written, not sent again";
}

TEST_F(FaceProgramTest, AFolderWithoutTheProgramEndsTheStation)
{
    setFaceFolder();
    EXPECT_FALSE(station->start());
    ASSERT_FALSE(demo.boxes.isEmpty());
    EXPECT_EQ(demo.boxes.last().title, QStringLiteral("Controle de acesso"));
    EXPECT_EQ(demo.boxes.last().text,
              QStringLiteral("Falha na localização do arquivo '%1/Quiveltor.exe'").arg(programFolder.path()));
    EXPECT_EQ(demo.exitCode, 1);
}

TEST_F(FaceProgramTest, WithoutAFaceProgramTheMailboxIsNeverWritten)
{
    ASSERT_TRUE(station->start());
    QDialog ownBox(&station->window());
    activate(station->window());
    activate(ownBox);
    station->window().close();
    EXPECT_EQ(faceMailbox(), QStringLiteral("<none>"));
    EXPECT_FALSE(station->timer(Station::Timer::FacePoll).isActive());
}

} // namespace
