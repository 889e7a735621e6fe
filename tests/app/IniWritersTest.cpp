#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "checkin/FormCfgAG.h"
#include "core/Clock.h"
#include "core/FileAccess.h"
#include "core/ModalSeam.h"
#include "core/database/Database.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/CheckinTolerance.h"
#include "core/settings/ConfigStore.h"
#include "core/window/MainWindow.h"
#include "support/DemoFolder.h"
#include "support/FileSizeLimit.h"
#include "support/ForbiddenFile.h"
#include "widgets/eCheckFX.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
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
            SCOPED_TRACE(std::string(writer.name)
                         + (access == ForbiddenFile::Access::None ? ", unreadable" : ", read-only"));
            testing_support::DemoFolder demo;
            Station station(noBroadcast(), 0);
            station.window().show();
            ASSERT_TRUE(station.start());
            // A tolerance that is no number, which its display writes back as the default.
            demo.set(QStringLiteral("Tolerancia checkin e agendamento 0"), QStringLiteral("x"));
            const QByteArray before = demo.folder.readFile(QStringLiteral("acesso.ini"));
            QString status;
            {
                const ForbiddenFile forbidden(demo.folder.iniPath(), access);
                writer.write(station);
                ASSERT_TRUE(core::flushSettings());
                core::flushErrorLog();
                QCoreApplication::processEvents(); // the status line is set on the window's thread
                status = station.window().label(core::Screen::Label::InfoExtra);
            }
            // Only the error log's lines, kept while the file refused them, come after.
            const QByteArray after = demo.folder.readFile(QStringLiteral("acesso.ini"));
            EXPECT_TRUE(after.startsWith(before) && after.mid(before.size()).startsWith("[Log de erros]"))
                << after.toStdString();
            // The failed write is not silent: the status line names the file and the reason.
            EXPECT_TRUE(status.contains(demo.folder.iniPath()) && status.contains(core::systemReason(EACCES)))
                << status.toStdString();
        }
    }
}

// The station started on a full disk (a file-size limit that acesso.ini has passed, while the
// database still takes its writes): the check-in tolerances the start-up writes as their default
// are refused, yet hold, so a member is decided as usual; the status line names what was not
// written. Once space returns the tolerances and the error log's lines are written, and the
// status line no longer names the failure.
TEST(IniWriters, AStartOnAFullDiskDecidesAsUsualAndWritesWhatItCouldNotOnceSpaceReturns)
{
    constexpr rlim_t Limit = 1 << 20;
    testing_support::DemoFolder demo;
    QByteArray ini = demo.folder.readFile(QStringLiteral("acesso.ini")) + "[Notas]\r\n";
    for (int line = 0; ini.size() <= qsizetype(Limit); ++line)
        ini += "Nota " + QByteArray::number(line) + "=" + QByteArray(100, 'n') + "\r\n";
    demo.folder.writeFile(QStringLiteral("acesso.ini"), ini);
    const auto tolerance = [&demo](int index) {
        return core::IniFile(demo.folder.iniPath())
            .value(core::GeneralSection, QStringLiteral("Tolerancia checkin e agendamento %1").arg(index));
    };

    Station station(noBroadcast(), 0);
    station.window().show();
    {
        const testing_support::FileSizeLimit fullDisk(Limit);
        ASSERT_TRUE(station.start());
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001")); // a member, plan valid

        EXPECT_FALSE(station.window().lblMensagem()->text().startsWith(QStringLiteral("ERRO")))
            << station.window().lblMensagem()->text().toStdString();
        EXPECT_TRUE(station.timer(Station::Timer::ReleaseTimeout).isActive());
        EXPECT_EQ(core::queryValue(QStringLiteral("SELECT \"ação\" FROM \"HISTÓRICO\"")).toString(),
                  QStringLiteral("ACESSO DE ALUNO"));
        station.tick(Station::Timer::ReleaseTimeout);
        ASSERT_TRUE(core::flushSettings());
        station.tick(Station::Timer::UnsavedSettings); // the disk is still full
        ASSERT_TRUE(core::flushSettings());
        core::flushErrorLog();
        QCoreApplication::processEvents();
        EXPECT_EQ(tolerance(0), std::nullopt);
        const QString shown = station.window().label(core::Screen::Label::InfoExtra);
        EXPECT_TRUE(shown.contains(QStringLiteral("Tolerancia checkin e agendamento"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(core::systemReason(EFBIG))) << shown.toStdString();
    }

    station.tick(Station::Timer::UnsavedSettings);
    ASSERT_TRUE(core::flushSettings());
    core::flushErrorLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(tolerance(0), QStringLiteral("15"));
    EXPECT_EQ(tolerance(1), QStringLiteral("15"));
    EXPECT_EQ(demo.folder.errorLines("GravaIni"), 2);
    const QString shown = station.window().label(core::Screen::Label::InfoExtra);
    EXPECT_FALSE(shown.contains(QStringLiteral("não foi gravad")) || shown.contains(QStringLiteral("não gravado")))
        << shown.toStdString();
}

} // namespace
