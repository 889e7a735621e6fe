#pragma once

#include <QString>

namespace testing_support {

class MariaDbServer;

// A shared database file moved onto a MariaDB server, for the programs that drive a station on
// a server from a gym generated as an SQLite file: database is made afresh on server from
// db/schema-mariadb.sql and takes every row of every table of sqliteFile, each table's keys
// (SQLite's own rowid included) kept. The rows go through a file in the server's tmp folder,
// which the server loads itself. False with the reason in error; what was copied stays.
bool copyToServer(const QString &sqliteFile, const MariaDbServer &server, const QString &database, QString *error);

} // namespace testing_support
