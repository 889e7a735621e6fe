/*
 * Sets up a demo station for one test and redirects the program's exit and modal-dialog hooks into
 * the object for its lifetime. The constructor copies the demo ini and makes the data, photo and
 * release folders. It then builds the database, either as an SQLite file or, on the tests' server,
 * with the server settings written into the ini. The destructor clears both hooks before closing
 * the database.
 */
#include "support/DemoFolder.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/ProgramExit.h"
#include "core/database/SettingsSnapshot.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testing_support {

DemoFolder::DemoFolder()
{
    QFile::copy(QStringLiteral(STATION_SOURCE_DIR "/demo/acesso.ini"), folder.iniPath());
    // Whatever mode the copy arrives with, its owner can then read and write it, so settings can
    // be saved into it.
    QFile(folder.iniPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString data = folder.makeDir(QStringLiteral("dados"));
    folder.makeDir(QStringLiteral("fotos"));
    folder.makeDir(QStringLiteral("liberacao"));
    m_databaseFile = data + core::Database::FileName;
    const QString demoData = QStringLiteral(STATION_SOURCE_DIR "/demo/data.sql");
    if (TestDatabase::onServer()) {
        const QString database = TestDatabase::server().database;
        // The server database is built from the demo script alone, and the ini is then pointed at
        // it through set.
        EXPECT_TRUE(TestDatabase::createOnServer(database) && TestDatabase::runScriptOnServer(database, demoData));
        for (const auto &[name, value] : TestDatabase::serverSettings())
            set(name, value);
    } else {
        EXPECT_TRUE(TestDatabase::createFromSchema(m_databaseFile));
        EXPECT_TRUE(TestDatabase::runScript(m_databaseFile, demoData));
    }
    // Until the program asks to end, exitCode keeps its initial -1.
    core::setExitHandler([this](int code) { exitCode = code; });
    // Every dialog gets OK at once. A QMessageBox is recorded by title and text, another dialog
    // with a LblTexto label by LblME's text and LblTexto's text, and any other dialog goes
    // unrecorded.
    core::setModalAnswerer([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            boxes.append({box->windowTitle(), box->text()});
        } else if (auto *text = dialog.findChild<QLabel *>(QStringLiteral("LblTexto"))) {
            boxes.append({dialog.findChild<QLabel *>(QStringLiteral("LblME"))->text(), text->text()});
        }
        return int(core::MsgBoxOk);
    });
}

DemoFolder::~DemoFolder()
{
    // Both handlers capture this, so they are cleared before the object goes.
    core::setModalAnswerer({});
    core::setExitHandler({});
    core::Database::close();
}

void DemoFolder::set(const QString &key, const QString &value) const
{
    core::GravaIni(core::GeneralSection, key, value);
}

void DemoFolder::execute(const QString &statement) const
{
    const QString name = QStringLiteral("demo-folder-edit");
    {
        QSqlDatabase db;
        if (TestDatabase::onServer()) {
            db = TestDatabase::openOnServer(name);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_databaseFile);
            db.open();
        }
        EXPECT_TRUE(db.isOpen());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

QDate DemoFolder::builtDay()
{
    // The due day of the row with Codigo 1, moved 30 days back.
    return core::dateFromSql(core::queryValue(QStringLiteral("SELECT vctoPlano FROM alunos WHERE Codigo = 1")))
        .addDays(-30);
}

} // namespace testing_support
