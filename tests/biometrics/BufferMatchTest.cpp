#include "FingerFixtures.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace biometrics_testing;

namespace {

const QString Ana = QStringLiteral("A00001");
const QString Bruno = QStringLiteral("A00002");
const QString Elisa = QStringLiteral("A00005");

// What the enrolment program does on the shared database, on a connection of its own.
void enrolmentProgram(const testing_support::TestDatabase &db, const QStringList &statements,
                      const QVariantList &values = {})
{
    {
        QSqlDatabase other = db.openOther(QStringLiteral("enrolment"));
        ASSERT_TRUE(other.isOpen()) << other.lastError().text().toStdString();
        for (const QString &sql : statements) {
            QSqlQuery query(other);
            ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
            for (const QVariant &value : values)
                if (sql.contains(QLatin1Char('?')))
                    query.addBindValue(value);
            ASSERT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("enrolment"));
}

const QString DeleteAna = QStringLiteral("DELETE FROM Biometrics WHERE identificador = 'A00001'");
const QString EnrolForElisa =
    QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, 'A00005', 1)");

// Ana's finger and Bruno's enrolled and in the buffer; Ana's finger on the sensor.
void placeAnasFingerWithHersAndBrunosBuffered(EngineFixture &station)
{
    enrol(station.db, fingerTemplate(1, 1), Ana);
    enrol(station.db, fingerTemplate(2, 1), Bruno);
    ASSERT_EQ(station.loadBuffer(), 2);
    station.startWithCurrent(fingerTemplate(1, 2));
}

} // namespace

// Ana's finger and Bruno's in the buffer; the enrolment program then changes Ana's row. Her finger
// is decided as the table holds it now, never as the buffer remembers it.
TEST(BufferMatch, AMatchIsDecidedAsTheTableHoldsItsRowNow)
{
    const struct
    {
        const char *name;
        QStringList statements;
        QVariantList values;
        QString result;
    } cases[] = {
        {"unchanged", {}, {}, Ana},
        {"deleted", {DeleteAna}, {}, QStringLiteral("0")},
        {"given to another member",
         {QStringLiteral("UPDATE Biometrics SET identificador = 'A00005' WHERE identificador = 'A00001'")},
         {},
         Elisa},
        {"deleted and enrolled again for another member", {DeleteAna, EnrolForElisa}, {fingerTemplate(1, 1)}, Elisa},
        {"enrolled again with another finger",
         {QStringLiteral("UPDATE Biometrics SET template = ? WHERE identificador = 'A00001'")},
         {fingerTemplate(3, 1)},
         QStringLiteral("0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture station;
        ASSERT_NO_FATAL_FAILURE(placeAnasFingerWithHersAndBrunosBuffered(station));

        enrolmentProgram(station.db, c.statements, c.values);

        EXPECT_EQ(station.identify(), c.result);
        EXPECT_EQ(station.state.RetornoIdentificacaoImagem(),
                  c.result == QLatin1String("0") ? biometrics::EngineState::NaoIdentificado : c.result);
        const QStringList log = station.folder.errorLog();
        if (c.statements.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
            EXPECT_TRUE(log[0].startsWith(QStringLiteral("(0) Digital A00001 do buffer (Index ")))
                << log[0].toStdString();
        }
        station.state.TemplateAtual = fingerTemplate(2, 2);
        EXPECT_EQ(station.identify(), Bruno) << "the rest of the buffer stands";
    }
}

// Two stations on one database, their buffers loaded: the enrolment program deletes Ana's finger,
// then enrols it for Elisa. Each station sees each change at the next finger, without a reload;
// a reload at one station changes nothing of what either decides.
TEST(BufferMatch, TwoStationsSeeTheEnrolmentProgramsChangesAtTheNextFinger)
{
    EngineFixture stationA;
    enrol(stationA.db, fingerTemplate(1, 1), Ana);
    enrol(stationA.db, fingerTemplate(2, 1), Bruno);
    StationFingers stationB([&stationA] { return stationA.db.folder(); });
    for (StationFingers *station : {static_cast<StationFingers *>(&stationA), &stationB}) {
        ASSERT_EQ(station->loadBuffer(), 2);
        station->startWithCurrent(fingerTemplate(1, 2));
        ASSERT_EQ(station->identify(), Ana);
    }

    enrolmentProgram(stationA.db, {DeleteAna});
    EXPECT_EQ(stationB.identify(), QStringLiteral("0"));
    EXPECT_EQ(stationA.identify(), QStringLiteral("0"));

    enrolmentProgram(stationA.db, {EnrolForElisa}, {fingerTemplate(1, 1)});
    EXPECT_EQ(stationB.identify(), Elisa);
    EXPECT_EQ(stationA.identify(), Elisa);

    stationB.fingerprints.clearBuffer();
    ASSERT_EQ(stationB.loadBuffer(), 2);
    EXPECT_EQ(stationB.identify(), Elisa);
    EXPECT_EQ(stationA.identify(), Elisa);
}

// Once the table search has settled a changed entry, the entry holds the finger as the table does:
// the next placement is decided from the buffer, with no search of the table.
TEST(BufferMatch, ASettledEntryDecidesTheNextPlacementFromTheBuffer)
{
    const QString EnrolForAna =
        QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, 'A00001', 1)");
    const struct
    {
        const char *name;
        QStringList statements;
        QVariantList values;
        QByteArray next; // the finger placed after the one that settled the entry
        QString result;
        QString why; // what the error log says of the change
    } cases[] = {
        {"given to another member",
         {QStringLiteral("UPDATE Biometrics SET identificador = 'A00005' WHERE identificador = 'A00001'")},
         {},
         fingerTemplate(1, 3),
         Elisa,
         QStringLiteral("(agora de A00005)")},
        {"deleted and enrolled again for another member",
         {DeleteAna, EnrolForElisa},
         {fingerTemplate(1, 1)},
         fingerTemplate(1, 3),
         Elisa,
         QStringLiteral("(linha apagada)")},
        {"enrolled again for the same member",
         {DeleteAna, EnrolForAna},
         {fingerTemplate(1, 3)},
         fingerTemplate(1, 2),
         Ana,
         QStringLiteral("(linha apagada)")},
        {"enrolled again with another finger on the same row",
         {QStringLiteral("UPDATE Biometrics SET template = ? WHERE identificador = 'A00001'")},
         {fingerTemplate(3, 1)},
         fingerTemplate(3, 2),
         Ana,
         QStringLiteral("(outro template)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture station;
        ASSERT_NO_FATAL_FAILURE(placeAnasFingerWithHersAndBrunosBuffered(station));
        enrolmentProgram(station.db, c.statements, c.values);
        station.identify();
        const QStringList log = station.folder.errorLog();
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[0].contains(c.why)) << log[0].toStdString();

        station.screen.logVisible = true; // the search's steps traced
        station.state.TemplateAtual = c.next;
        EXPECT_EQ(station.identify(), c.result);
        const QString steps = station.screen.log2.join(QString());
        EXPECT_TRUE(steps.contains(QStringLiteral(" DIGITAIS EM BUFFER"))) << steps.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral(" PROCURAR NA BASE"))) << steps.toStdString();
        EXPECT_EQ(station.folder.errorLog().size(), 1);
    }
}

// A confirming read that fails is the database's failure for that finger: said on the status
// line and in the error log, with no search of the table. The next finger is read again.
TEST(BufferMatch, AFailedConfirmingReadFailsTheFingerWithoutATableSearch)
{
    EngineFixture station;
    enrol(station.db, fingerTemplate(1, 1), Ana);
    ASSERT_EQ(station.loadBuffer(), 1);
    station.startWithCurrent(fingerTemplate(1, 2));
    enrolmentProgram(station.db, {QStringLiteral("ALTER TABLE Biometrics RENAME TO BiometricsFora")});
    station.screen.logVisible = true;

    EXPECT_EQ(station.identify(), QStringLiteral("0"));
    const QString steps = station.screen.log2.join(QString());
    EXPECT_FALSE(steps.contains(QStringLiteral(" PROCURAR NA BASE"))) << steps.toStdString();
    const QStringList log = station.folder.errorLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("Confirmação da digital A00001 do buffer (Index ")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(
        station.screen.label(core::Screen::Label::InfoExtra).startsWith(QStringLiteral("Confirmação da digital")));

    enrolmentProgram(station.db, {QStringLiteral("ALTER TABLE BiometricsFora RENAME TO Biometrics")});
    EXPECT_EQ(station.identify(), Ana);
}
