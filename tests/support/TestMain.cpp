#include "support/HangWatch.h"
#include "support/MariaDbServer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <ctime>

// Every test program runs with a QApplication on the offscreen platform. A test without a
// station folder of its own writes its error-log lines into a folder of the run, never into
// the folder of the test program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Results never hang on the machine's language; a run may choose its zone to prove the same.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    tzset();
    // As the station runs: Qt's own event loop, GLib's default context left to the sensors.
    qputenv("QT_NO_GLIB", "1");
    // "localhost" leads the server's client library to a socket of the test's own, never to a
    // server of the machine.
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(testing_support::MariaDbServer::localSocket()));
    const QTemporaryDir programFolder;
    if (qEnvironmentVariableIsEmpty("CONTROLE_ACESSO_DIR"))
        qputenv("CONTROLE_ACESSO_DIR", programFolder.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    testing_support::HangWatch::install();
    return RUN_ALL_TESTS();
}
