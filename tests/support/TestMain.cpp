#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

// Every test program runs with a QApplication on the offscreen platform. A test without a
// station folder of its own writes its error-log lines into a folder of the run, never into
// the folder of the test program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the station runs: Qt's own event loop, GLib's default context left to the sensors.
    qputenv("QT_NO_GLIB", "1");
    const QTemporaryDir programFolder;
    if (qEnvironmentVariableIsEmpty("CONTROLE_ACESSO_DIR"))
        qputenv("CONTROLE_ACESSO_DIR", programFolder.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
