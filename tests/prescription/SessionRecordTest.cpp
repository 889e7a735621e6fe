#include "PrescriptionFixture.h"

#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "handoff/HistoryJournal.h"
#include "prescription/WorkoutFlags.h"
#include "support/FileGone.h"

#include <QFile>
#include <QSqlQuery>

namespace prescription_tests {

namespace {

using prescription::WorkoutPrint;
using testing_support::TestDatabase;

// The file as a kill at one moment leaves it on disk.
class LeftOnDisk
{
public:
    explicit LeftOnDisk(QString path) : m_path(std::move(path))
    {
        QFile file(m_path);
        m_exists = file.open(QIODevice::ReadOnly);
        m_bytes = file.readAll();
    }
    void restore() const
    {
        QFile::remove(m_path);
        if (!m_exists)
            return;
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(m_bytes) == m_bytes.size());
    }

private:
    QString m_path;
    bool m_exists = false;
    QByteArray m_bytes;
};

// Another program holds the database's write lock while it lives; the station waits briefly.
class HeldDatabase
{
public:
    explicit HeldDatabase(const TestDatabase &db) : m_db(db)
    {
        core::Database::setBusyTimeout(50);
        EXPECT_TRUE(m_db.reopen());
        QSqlDatabase other = m_db.openOther(OtherProgram);
        for (const QString &statement : TestDatabase::holdWriteLock())
            EXPECT_TRUE(QSqlQuery(other).exec(statement));
    }
    ~HeldDatabase()
    {
        {
            QSqlDatabase other = QSqlDatabase::database(OtherProgram);
            QSqlQuery(other).exec(TestDatabase::releaseWriteLock());
            other.close();
        }
        QSqlDatabase::removeDatabase(OtherProgram);
        core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs);
        EXPECT_TRUE(m_db.reopen());
    }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;

private:
    static inline const QString OtherProgram = QStringLiteral("gym-management");
    const TestDatabase &m_db;
};

class SessionRecordTest : public PrescriptionTest
{
protected:
    SessionRecordTest()
    {
        addPrescription(QStringLiteral("ABC"));
        set(core::key::WorkoutDoneTwoBlanks.name(), QStringLiteral("SIM"));
    }

    // The member's turnstile was reached: the sheet is recorded, as the decision records it.
    void reached()
    {
        core::trapErrors(QStringLiteral("VerificarPrescricoes"), [this] { session.write(); });
    }
    // The station started again on what a killed run left: its history writes what it finds.
    static void nextRunOn(const LeftOnDisk &journal)
    {
        journal.restore();
        EXPECT_EQ(handoff::HistoryRecord().flush(), handoff::HistoryOutcome::Written);
    }

    const QString journal = db.folder() + handoff::HistoryJournal::fileName();
};

// A station killed between the print and its release's outcome records neither the sheet's line
// nor its session; one killed after a release that reached the turnstile, while the database
// was held, records both at its next start.
TEST_F(SessionRecordTest, AKillRecordsTheLineAndTheSessionDoneAsTheTurnstileFoundThem)
{
    prescription::WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);
    ASSERT_TRUE(flags.PrescricaoImpressa);
    const LeftOnDisk beforeTheOutcome(journal);
    {
        const HeldDatabase held(db);
        reached();
    }
    const LeftOnDisk afterTheOutcome(journal);

    nextRunOn(beforeTheOutcome);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
    EXPECT_EQ(storedSequence(), QStringLiteral("ABC"));

    nextRunOn(afterTheOutcome);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 1);
    EXPECT_EQ(storedSequence(), QStringLiteral("aBC"));
    EXPECT_TRUE(testing_support::goneSoon(journal));
}

// Without a kill the two go in together once the database takes writes again.
TEST_F(SessionRecordTest, ALineAndSessionTheDatabaseRefusedGoInTogetherLater)
{
    prescription::WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);
    {
        const HeldDatabase held(db);
        reached();
        EXPECT_EQ(storedSequence(), QStringLiteral("ABC"));
    }
    EXPECT_EQ(history.flush(), handoff::HistoryOutcome::Written);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 1);
    EXPECT_EQ(storedSequence(), QStringLiteral("aBC"));
    EXPECT_TRUE(testing_support::holdsNothing(journal));
}

} // namespace

} // namespace prescription_tests
