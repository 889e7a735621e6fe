#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "decision/DecisionFailure.h"
#include "decision/RepeatedAccess.h"

using namespace decision_tests;
using decision::VerificaAcessoSeguido;

namespace {

const QDateTime Now(QDate(2026, 3, 10), QTime(10, 0, 0)); // a Tuesday

class RepeatedAccessTest : public DecisionTest
{
protected:
    RepeatedAccessTest()
    {
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 45}, {QStringLiteral("Nome"), QStringLiteral("Bia")}});
    }
    void lastAccess(const QDateTime &moment) const
    {
        db.insert(QStringLiteral("LogAcesso"),
                  {{QStringLiteral("Codigo"), 45},
                   {QStringLiteral("TipoPessoa"), QStringLiteral("ALUNO")},
                   {QStringLiteral("dataHoraUltAcesso"), moment.toString(QStringLiteral("yyyyMMddHHmmss"))}});
    }
    // The check in a decision that reaches its outcome: its writes go in with it.
    bool admitted(const QDateTime &at)
    {
        core::Clock::setFixed(at);
        decision::DecisionRun run(services, state);
        const bool result = VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 45);
        run.writes().commit();
        return result;
    }
    QString stamp() const
    {
        return core::queryValue(QStringLiteral("SELECT dataHoraUltAcesso FROM LogAcesso WHERE Codigo = 45")).toString();
    }
    QVariant points() const
    {
        return core::queryValue(QStringLiteral("SELECT PtosAcesso FROM alunos WHERE Codigo = 45"));
    }
    void pointsFor(const QString &weekday, const QString &value) const
    {
        folder.writeIni(
            {QStringLiteral("[Geral]"), QStringLiteral("Pontuação por acesso ") + weekday + QLatin1Char('=') + value});
    }
};

TEST_F(RepeatedAccessTest, BlockWindowEdges)
{
    struct Case
    {
        const char *what;
        int minutes;
        qint64 secondsSinceLast;
        bool admitted;
    };
    const QList<Case> cases = {
        {"just inside", 5, 299, false},
        {"on the limit", 5, 300, false},
        {"just past", 5, 301, true},
        {"same second, no minutes", 0, 0, false},
        {"a second later, no minutes", 0, 1, true},
        {"clock moved back", 5, -120, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        snapshot.BloqAcessoRepetidoAntesDe = c.minutes;
        lastAccess(Now.addSecs(-c.secondsSinceLast));
        const QString before = stamp();
        EXPECT_EQ(admitted(Now), c.admitted);
        EXPECT_EQ(stamp(), c.admitted ? QStringLiteral("20260310100000") : before);
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
    }
}

TEST_F(RepeatedAccessTest, RefusalTexts)
{
    lastAccess(Now.addSecs(-60));
    EXPECT_FALSE(admitted(Now));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("AC SEGUIDO (5min)"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO SEGUIDO (5MIN)"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|AC SEGUIDO              "),
                                         QStringLiteral("EnviaLog|Bloqueado por acesso seguido (5min) : 45")}));
    EXPECT_TRUE(fakes.calls(QStringLiteral("GravaHistorico")).isEmpty());
}

TEST_F(RepeatedAccessTest, FirstAccessEverInsertsTheStampAndCreditsTheDaysPoints)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    EXPECT_TRUE(admitted(Now));
    EXPECT_TRUE(state.PrimeiroAcesso);
    EXPECT_EQ(points(), 10); // Null points become the points alone
    EXPECT_EQ(stamp(), QStringLiteral("20260310100000"));

    EXPECT_TRUE(admitted(Now.addSecs(600)));
    EXPECT_FALSE(state.PrimeiroAcesso);
    EXPECT_EQ(points(), 10); // once a day
}

TEST_F(RepeatedAccessTest, PointsFollowTheWeekdaySundayFirst)
{
    struct Case
    {
        QDate day;
        QString key;
        QString value;
        QVariant expected;
    };
    const QList<Case> cases = {
        {QDate(2026, 3, 8), QStringLiteral("DOMINGO"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 9), QStringLiteral("SEGUNDA"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 14), QStringLiteral("SÁBADO"), QStringLiteral("3"), 13},
        {QDate(2026, 3, 11), QStringLiteral("QUARTA"), QStringLiteral("2,5"), 12}, // whole number, halves to even
        {QDate(2026, 3, 12), QStringLiteral("QUINTA"), QStringLiteral("muitos"), 10},
        {QDate(2026, 3, 13), QStringLiteral("DOMINGO"), QStringLiteral("3"), 10}, // a Friday: not its key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.day.toString().toStdString());
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        core::runQuery(QStringLiteral("UPDATE alunos SET PtosAcesso = 10"));
        pointsFor(c.key, c.value);
        EXPECT_TRUE(admitted(QDateTime(c.day, QTime(9, 0))));
        EXPECT_EQ(points(), c.expected);
    }
}

TEST_F(RepeatedAccessTest, AcrossMidnightTheBlockHoldsAndTheNewDayPaysOnce)
{
    pointsFor(QStringLiteral("QUARTA"), QStringLiteral("7"));
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 10), QTime(23, 58))));
    EXPECT_TRUE(points().isNull()); // Tuesday gives nothing here
    EXPECT_FALSE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 1))));
    EXPECT_TRUE(points().isNull());
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 4))));
    EXPECT_EQ(points(), 7);
    EXPECT_TRUE(admitted(QDateTime(QDate(2026, 3, 11), QTime(0, 10))));
    EXPECT_EQ(points(), 7);
}

TEST_F(RepeatedAccessTest, TrainersGetNoPointsAndAnUnreadableStampIsAnError)
{
    pointsFor(QStringLiteral("TERÇA"), QStringLiteral("10"));
    decision::DecisionRun run(services, state);
    EXPECT_TRUE(VerificaAcessoSeguido(run, QStringLiteral("PERSONAL"), 45));
    run.writes().commit();
    EXPECT_TRUE(points().isNull());
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("TipoPessoa = 'PERSONAL'")), 1);

    core::runQuery(QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = 'ontem'"));
    EXPECT_THROW(VerificaAcessoSeguido(run, QStringLiteral("PERSONAL"), 45), decision::DecisionFailure);
}

} // namespace
