#pragma once

#include "biometrics/DataCenter.h"
#include "core/StationState.h"
#include "support/MariaDbServer.h"
#include "support/StationFolder.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

namespace datacentre_testing {

// Bounds short enough for a test to see a dead server give up.
inline biometrics::DataCenterBounds shortBounds()
{
    biometrics::DataCenterBounds bounds;
    bounds.connectSeconds = 1;
    bounds.readSeconds = 2;
    bounds.writeSeconds = 2;
    bounds.connectWaitMs = 2500;
    bounds.queryWaitMs = 4000;
    return bounds;
}

// A box the station showed: its title and text.
struct ShownBox
{
    QString title;
    QString text;
};

// A database of its own for one test, made on the run's MariaDB server and dropped at the end;
// statements run as the server's administrator over the Unix socket.
class MariaDbScratch
{
public:
    MariaDbScratch();
    ~MariaDbScratch();
    MariaDbScratch(const MariaDbScratch &) = delete;
    MariaDbScratch &operator=(const MariaDbScratch &) = delete;

    const testing_support::MariaDbServer &server() const { return m_server; }
    const QString &name() const { return m_name; }
    // Runs one statement in this database; fails the test when it fails.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QSqlDatabase connection() const;

private:
    const testing_support::MariaDbServer m_server = testing_support::MariaDbServer::fixture();
    QString m_name;
    QString m_connection;
};

// A station folder, a database of its own on the run's MariaDB with the group's four tables
// (prefix "grupo"), this unit named "UNIDADE CENTRO", and the boxes answered and kept.
class DataCenterTest : public ::testing::Test
{
protected:
    DataCenterTest();
    ~DataCenterTest() override;

    core::DataCenterAccount account() const;
    // Creates grupo_digitais (with or without senha), grupo_perdigitais, grupo_log, grupo_perlog.
    void createTables(bool withSenha = true, bool withTrainers = true) const;
    // A member row of grupo_digitais.
    void addMember(const QString &nomeSede, int codaluno, const QString &nome, const QVariant &senha = QString(),
                   const QByteArray &templateBytes = QByteArray("t"), const QVariant &vcto = QDate(2026, 12, 31),
                   const QString &controle = QString()) const;
    void addTrainer(const QString &nomeSede, int codpersonal, const QString &nome,
                    const QByteArray &templateBytes = QByteArray("t")) const;
    // Rows of a table, each as its columns joined by "|".
    QStringList rows(const QString &sql) const;

    testing_support::StationFolder folder;
    MariaDbScratch remote;
    core::StationState state; // the tables' prefix and this unit's name
    QList<ShownBox> boxes;
};

} // namespace datacentre_testing
