#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace testing_support {

// Runs statement on db with values bound; a statement without values runs as text, since the
// server cannot prepare some (DDL, LOAD DATA). Throws std::runtime_error naming the statement.
QSqlQuery runStatement(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {});
// The first column of every row of query.
QStringList firstColumn(QSqlQuery query);
// A table's or column's name quoted for SQLite ("...") and for a server (`...`).
QString sqliteName(const QString &name);
QString serverName(const QString &name);

} // namespace testing_support
