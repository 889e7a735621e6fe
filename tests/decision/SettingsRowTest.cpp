/*
 * Checks that the settings row is read once per opening of the database: a change made by query
 * stays unseen until `db.reopen()`. If the opening found no row, the next read asks the table
 * again, so a row inserted afterwards is seen at once.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"

using namespace decision_tests;

namespace {

// Reads the setting through the settings set the fixture opened, so the value comes from that
// set's copy of the row and not from a fresh query.
qint64 tolerance(const decision::ConfiguracoesTable &settings)
{
    return settings.configuracoes().integer(QStringLiteral("TEMPOEXTRAPEND"));
}

} // namespace

// The row is read once per opening of the database, as the settings set opened with it.
TEST_F(DecisionTest, SettingsRowIsReadAgainOnlyWhenTheDatabaseIsOpenedAgain)
{
    ASSERT_EQ(tolerance(settings), 5);
    core::runQuery(QStringLiteral("UPDATE \"configurações\" SET tempoextrapend = 9"));
    EXPECT_EQ(tolerance(settings), 5);

    ASSERT_TRUE(db.reopen());
    EXPECT_EQ(tolerance(settings), 9);
}

TEST_F(DecisionTest, SettingsTableWithoutARowIsAskedAgain)
{
    // Emptying the table and then reopening makes the opening find no row at all.
    core::runQuery(QStringLiteral("DELETE FROM \"configurações\""));
    ASSERT_TRUE(db.reopen());
    EXPECT_TRUE(settings.configuracoes().isEmpty());

    db.insert(QStringLiteral("configurações"), {{QStringLiteral("tempoextrapend"), 3}});
    EXPECT_EQ(tolerance(settings), 3);
}
