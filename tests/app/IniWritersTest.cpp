#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "checkin/FormCfgAG.h"
#include "core/settings/CheckinTolerance.h"
#include "core/log/ErrorLog.h"
#include "core/FileAccess.h"
#include "core/window/MainWindow.h"
#include "core/ModalSeam.h"
#include "support/DemoFolder.h"
#include "support/ForbiddenFile.h"
#include "widgets/eCheckFX.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testing_support::ForbiddenFile;

// Every writer of acesso.ini on a running station leaves a file that cannot be read, or cannot
// be written, byte for byte as it was: no write rests on a read that failed, and no file the
// station may not write is replaced; the status line says which file was not written, and why.
TEST(IniWriters, NoneWritesAnAcessoIniThatCannotBeReadOrWritten)
{
    const struct
    {
        const char *name;
        std::function<void(Station &)> write;
    } writers[] = {
        {"error log",
         [](Station &) {
             core::logError(QStringLiteral("IniWritersTest"), QStringLiteral("uma linha do log"));
             core::flushErrorLog();
         }},
        {"window position",
         [](Station &station) { station.window().fechaButton(core::MainWindow::SalvaPosButton)->trigger(); }},
        {"tolerance default", [](Station &station) { core::MostraToleranciaCheckin(*station.window().lblCheckin()); }},
        {"check-in settings dialog",
         [](Station &station) {
             core::setModalAnswerer([](QDialog &dialog) {
                 if (auto *form = qobject_cast<checkin::FormCfgAG *>(&dialog))
                     form->chkSoAg().setChecked(true);
                 return int(QDialog::Rejected);
             });
             QTest::mouseClick(station.window().lblCheckin(), Qt::LeftButton);
         }},
    };
    for (const ForbiddenFile::Access access : {ForbiddenFile::Access::None, ForbiddenFile::Access::ReadOnly}) {
        for (const auto &writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + (access == ForbiddenFile::Access::None ? ", unreadable"
                                                                                           : ", read-only"));
            testing_support::DemoFolder demo;
            Station station(noBroadcast(), 0);
            station.window().show();
            ASSERT_TRUE(station.start());
            // A tolerance that is no number, which its display writes back as the default.
            demo.set(QStringLiteral("Tolerancia checkin e agendamento 0"), QStringLiteral("x"));
            const QByteArray before = demo.folder.readFile(QStringLiteral("acesso.ini"));
            {
                const ForbiddenFile forbidden(demo.folder.iniPath(), access);
                writer.write(station);
                core::flushErrorLog();
            }
            EXPECT_EQ(demo.folder.readFile(QStringLiteral("acesso.ini")), before);
            // The failed write is not silent: the status line names the file and the reason.
            QCoreApplication::processEvents(); // set on the window's thread
            const QString status = station.window().label(core::Screen::Label::InfoExtra);
            EXPECT_TRUE(status.contains(demo.folder.iniPath()) && status.contains(core::systemReason(EACCES)))
                << status.toStdString();
        }
    }
}

} // namespace
