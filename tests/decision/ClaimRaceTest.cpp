#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "decision/RepeatedAccess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using namespace decision_tests;

namespace {

// Two stations as two processes on one database, admitting at the same moment, again and again:
// this test's process and a copy of it in the companion's role, which runs the same test body
// on the first one's database and claims when told. Each round both claim at once, through the
// block and the commit of a real decision, each for the person the case gives it.
const char *const CompanionDatabase = "STATION_CLAIM_RACE_DATABASE";
const QDateTime Now(QDate(2026, 3, 10), QTime(10, 0, 0));
constexpr int PointsOfTheDay = 10;
// Only a companion that hangs waits this long: on a busy machine its start alone can take seconds.
constexpr int LineWaitMs = 120000;

bool isCompanion()
{
    return !qEnvironmentVariableIsEmpty(CompanionDatabase);
}

struct RaceCase
{
    const char *what;
    bool samePerson;
    bool returning; // the people have a stamp of yesterday
};

const QList<RaceCase> RaceCases = {
    {"different people, first visit", false, false},
    {"the same person, first visit", true, false},
    {"different people, returning", false, true},
    {"the same person, returning", true, true},
};

class ClaimRaceTest : public DecisionTest
{
protected:
    ClaimRaceTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"),
                         QStringLiteral("Pontuação por acesso TERÇA=%1").arg(PointsOfTheDay)});
        core::Clock::setFixed(Now);
    }

    static int rounds() { return testing_support::TestDatabase::onServer() ? 600 : 200; }

    // The person a station claims in a round: codes from 1, the companion's right after the
    // first's, so that first visits of different people meet on neighbouring index entries.
    static qint64 personOf(int round, bool companion, bool samePerson)
    {
        return samePerson ? round + 1 : 2 * qint64(round) + (companion ? 2 : 1);
    }

    // "admitted", "refused" or the error's text.
    QString claim(qint64 codigo)
    {
        decision::DecisionRun run(services, state);
        try {
            try {
                if (!decision::VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), codigo))
                    return QStringLiteral("refused");
                run.writes().commit();
                return QStringLiteral("admitted");
            } catch (const core::ClaimTaken &) {
                return QStringLiteral("refused");
            }
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }

    void people(int count, bool returning) const
    {
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        for (int from = 1; from <= count; from += 500) {
            QStringList members;
            QStringList stamps;
            for (int codigo = from; codigo < std::min(from + 500, count + 1); ++codigo) {
                members << QStringLiteral("(%1, 'Pessoa %1')").arg(codigo);
                stamps << QStringLiteral("(%1, 'ALUNO', '20260309100000')").arg(codigo);
            }
            core::runQuery(QStringLiteral("INSERT INTO alunos (Codigo, Nome) VALUES ") + members.join(u','));
            if (returning)
                core::runQuery(QStringLiteral("INSERT INTO LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso) VALUES ")
                               + stamps.join(u','));
        }
    }

    // The companion's role: reads "case round" lines and answers each with its claim's outcome.
    void companion()
    {
        const QString first = qEnvironmentVariable(CompanionDatabase);
        const bool opened = testing_support::TestDatabase::onServer()
                                ? core::Database::openServer(testing_support::TestDatabase::server(first),
                                                             db.folder())
                                : core::Database::open(first);
        ASSERT_TRUE(opened);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            const QStringList words = QString::fromStdString(line).split(u' ');
            if (words.size() != 2)
                break;
            const RaceCase &c = RaceCases.at(words.at(0).toInt());
            const QString outcome = claim(personOf(words.at(1).toInt(), true, c.samePerson));
            std::printf("%s\n", outcome.simplified().toUtf8().constData());
            std::fflush(stdout);
        }
    }
};

QString readLine(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(LineWaitMs))
            return QStringLiteral("no answer from the companion: ") + QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

TEST_F(ClaimRaceTest, TwoStationsAdmittingAtOnceAdmitEachPersonOnceWithoutErrors)
{
    if (isCompanion()) {
        companion();
        return;
    }
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CompanionDatabase), testing_support::TestDatabase::onServer()
                                                                   ? testing_support::TestDatabase::server().database
                                                                   : db.folder());
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClaimRaceTest.TwoStationsAdmittingAtOnceAdmitEachPersonOnceWithoutErrors")});
    ASSERT_TRUE(other.waitForStarted());
    QString greeting;
    while (greeting != QLatin1String("ready") && !greeting.startsWith(QLatin1String("no answer")))
        greeting = readLine(other); // the test framework's own lines come first
    ASSERT_EQ(greeting, QStringLiteral("ready"));

    for (int index = 0; index < RaceCases.size(); ++index) {
        const RaceCase &c = RaceCases.at(index);
        SCOPED_TRACE(c.what);
        const int people = c.samePerson ? rounds() : 2 * rounds();
        this->people(people, c.returning);
        QStringList errors;
        int admitted = 0;
        int refused = 0;
        for (int round = 0; round < rounds(); ++round) {
            other.write(QStringLiteral("%1 %2\n").arg(index).arg(round).toUtf8());
            other.waitForBytesWritten(LineWaitMs);
            const QString outcomes[] = {claim(personOf(round, false, c.samePerson)), readLine(other)};
            for (const QString &outcome : outcomes) {
                if (outcome == QLatin1String("admitted"))
                    ++admitted;
                else if (outcome == QLatin1String("refused"))
                    ++refused;
                else
                    errors << outcome;
            }
        }
        EXPECT_EQ(errors.size(), 0) << errors.mid(0, 5).join(u'\n').toStdString();
        EXPECT_EQ(admitted, people);
        EXPECT_EQ(refused, c.samePerson ? rounds() : 0);
        // One stamp of today and the day's points once for each person.
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("dataHoraUltAcesso = '20260310100000'")), people);
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), people);
        EXPECT_EQ(db.count(QStringLiteral("alunos"), QStringLiteral("PtosAcesso = ?"), {PointsOfTheDay}), people);
    }
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(LineWaitMs));
}

} // namespace
