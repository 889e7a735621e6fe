#pragma once

#include "checkin/CheckinSQL.h"
#include "core/StationState.h"
#include "support/MariaDbServer.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace checkin_testing {

using checkin::CheckinSQL;
using core::Screen;
using testing_support::MariaDbServer;

// The check-in store of gym "x" in a database of its own on the tests' MariaDB server, reached
// through the MariaDB ODBC driver as the default user with the default password.
class CheckinStoreTest : public ::testing::Test
{
protected:
    CheckinStoreTest()
        : server(MariaDbServer::fixture())
        , database(QStringLiteral("chk_%1").arg(QCoreApplication::applicationPid()))
    {
        EXPECT_FALSE(MariaDbServer::odbcDriver().isEmpty())
            << "the MariaDB ODBC driver is missing: install odbc-mariadb";
        QString error;
        EXPECT_TRUE(server.run({QStringLiteral("DROP DATABASE IF EXISTS ") + database,
                                QStringLiteral("CREATE DATABASE ") + database,
                                QStringLiteral("CREATE TABLE %1.chk_ag_x (chave INT)").arg(database),
                                QStringLiteral("CREATE TABLE %1.chk_agend_x (chave INT PRIMARY KEY, codaluno INT, "
                                               "data DATETIME, Hora TIME, cancelado VARCHAR(1), acesso VARCHAR(1))")
                                    .arg(database)},
                               &error))
            << error.toStdString();
        configure(QStringLiteral("127.0.0.1"), server.port);
        state.SufixoCheckin = QStringLiteral("x");
    }
    ~CheckinStoreTest() override { server.run({QStringLiteral("DROP DATABASE IF EXISTS ") + database}); }

    // The keys in `more` come first, so they win over the usual ones.
    void configure(const QString &address, quint16 port, const QStringList &more = {}) const
    {
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + more
                        + QStringList{QStringLiteral("Servidor do check-in=") + address,
                                      QStringLiteral("Porta do check-in=%1").arg(port),
                                      QStringLiteral("Driver ODBC do check-in=") + MariaDbServer::odbcDriver(),
                                      QStringLiteral("Banco de dados do check-in=") + database});
    }
    void sql(const QStringList &statements) const
    {
        QStringList qualified;
        for (const QString &statement : statements)
            qualified << QStringLiteral("USE ") + database << statement;
        QString error;
        EXPECT_TRUE(server.run(qualified, &error)) << error.toStdString();
    }
    QString info() const { return screen.label(Screen::Label::InfoExtra); }

    testing_support::StationFolder folder;
    MariaDbServer server;
    QString database;
    testing_support::RecordingScreen screen;
    core::StationState state;
    CheckinSQL store{screen, nullptr, state, {1, 1, 3000, 5000}};
};

} // namespace checkin_testing
