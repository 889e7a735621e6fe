/*
 * Checks that a TestDatabase built from the schema keeps a HISTÓRICO row and counts it back by
 * Aluno, and that querying a missing table throws DatabaseError.
 */
#include "core/Database.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace core;
using testing_support::TestDatabase;

TEST(Database, SchemaBuildsAndRowsRoundTrip)
{
    TestDatabase db;
    db.insert(QStringLiteral("HISTÓRICO"), {{QStringLiteral("Aluno"), 123}, {QStringLiteral("Data"), QStringLiteral("2026-03-10")}});
    EXPECT_EQ(db.count(QStringLiteral("HISTÓRICO"), QStringLiteral("Aluno = ?"), {123}), 1);
    EXPECT_THROW(runQuery(QStringLiteral("SELECT * FROM nao_existe")), DatabaseError);
}
