/*
 * Checks the access limits for member 123. The plan-period limit counts access days since the
 * latest enrolment event. The weekly limit counts days since Monday. The daily limit comes from
 * the plan of the latest plan event. A start-up check finds whether any plan has a daily limit.
 * Fixtures add history rows with addHistory, add events in log_maximo_mat_remat and move the clock
 * with setClock. Tests either call the limit functions directly or run stages on memberRun(), then
 * compare the StageResult, screen message, turnstile line and fake events.
 */
#include "EnrolmentFixture.h"

#include "decision/AccessLimits.h"
#include "decision/EnrolmentStages.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

// History texts. Plain, class, manual and lower-case plain accesses count as period days; a barred
// row does not.
const QString PlainAccess = QStringLiteral("ACESSO DE ALUNO");
const QString ClassAccess = QStringLiteral("ACESSO DE ALUNO POR TURMA");
const QString ManualAccess = QStringLiteral("ACESSO DE ALUNO LIBERADO MANUALMENTE APÓS VENCIMENTO");
const QString Barred = QStringLiteral("ALUNO BARRADO POR MATRÍCULA VENCIDA");

class PeriodLimitTest : public EnrolmentTest
{
protected:
    // Every PeriodLimitTest starts with an enrolment event, from whose date (inclusive) the period
    // is counted.
    PeriodLimitTest() { addEnrolmentEvent(1, QDate(2026, 3, 1)); }
    void addEnrolmentEvent(int chave, const QDate &day) const
    {
        db.insert(QStringLiteral("log_maximo_mat_remat"),
                  {{QStringLiteral("chave"), chave},
                   {QStringLiteral("codaluno"), 123},
                   {QStringLiteral("geral_tipo"), 1},
                   {QStringLiteral("Operacional_Data_evento"), core::sqlDate(day)},
                   {QStringLiteral("Geral_Vencimento"), QVariant()}}); // unused: Null must not matter
    }
    // One plain access a day on the days from `from`, for `days` days.
    void accessDays(const QDate &from, int days) const
    {
        for (int i = 0; i < days; ++i)
            addHistory(from.addDays(i), PlainAccess);
    }
    // True when the period limit is exceeded. As a side effect, it records today in acessos_plano
    // and sets TextoPeriodoPlano.
    bool exhausted(qint64 limit) { return decision::EsgotouAcessosLimitadosPlano(state, 123, limit); }
    // Counts the days recorded in acessos_plano for member 123, returned as text.
    static QString daysRecorded()
    {
        return valueOf(QStringLiteral("SELECT count(*) FROM acessos_plano WHERE codaluno = 123"));
    }
};

// With nine days before today and limit 10, ACESSOS is 9 + 1 = 10, which is not over the limit.
// The next day, today's row makes ten days before it, so ACESSOS is 11 > 10 and the limit is
// exhausted.
TEST_F(PeriodLimitTest, CountsDaysBeforeTodayAndRecordsTodayOnce)
{
    accessDays(QDate(2026, 3, 1), 9); // 1 to 9 March
    addHistory(Today, PlainAccess);   // today never counts
    EXPECT_FALSE(exhausted(10));
    EXPECT_EQ(state.TextoPeriodoPlano, QStringLiteral("DIAS = 10, ACESSOS = 10"));
    EXPECT_FALSE(exhausted(10)); // again today: still nine days before it
    EXPECT_EQ(daysRecorded(), QStringLiteral("1"));

    setClock(Today.addDays(1), QTime(9, 0));
    EXPECT_TRUE(exhausted(10));
    EXPECT_EQ(state.TextoPeriodoPlano, QStringLiteral("DIAS = 10, ACESSOS = 11"));
    EXPECT_EQ(daysRecorded(), QStringLiteral("2")); // a denied day is recorded too
}

TEST_F(PeriodLimitTest, WhatCountsAsAnAccessDay)
{
    // Four of these rows count: one day with two accesses, the class day, the manual day and the
    // lower-case day. That gives ACESSOS = 4 + 1 = 5. The barred day, the day before the event and
    // the other member's row are left out.
    addHistory(QDate(2026, 2, 27), PlainAccess); // before the enrolment event
    addHistory(QDate(2026, 3, 2), PlainAccess);
    addHistory(QDate(2026, 3, 2), ClassAccess); // same day: one day
    addHistory(QDate(2026, 3, 3), ClassAccess);
    addHistory(QDate(2026, 3, 4), ManualAccess);
    addHistory(QDate(2026, 3, 5), Barred);
    addHistory(QDate(2026, 3, 6), QStringLiteral("Acesso de aluno"));  // any case
    addHistory(QDate(2026, 3, 6), PlainAccess, QStringLiteral("124")); // another member
    EXPECT_FALSE(exhausted(5));
    EXPECT_EQ(state.TextoPeriodoPlano, QStringLiteral("DIAS = 5, ACESSOS = 5"));
    EXPECT_TRUE(exhausted(4));

    // With the new event, only the lower-case day remains before today, so ACESSOS is 1 + 1 = 2.
    addEnrolmentEvent(2, QDate(2026, 3, 5)); // a re-enrolment starts a new period
    EXPECT_FALSE(exhausted(2));
    EXPECT_EQ(state.TextoPeriodoPlano, QStringLiteral("DIAS = 2, ACESSOS = 2"));
}

// A limit of zero, a free pass valid today, or no enrolment event each let the member through
// without recording a day or setting the text.
TEST_F(PeriodLimitTest, NothingLimitsNorIsRecordedWithoutAnEventWithAFreePassOrLimitZero)
{
    accessDays(QDate(2026, 3, 1), 9);
    EXPECT_FALSE(exhausted(0));
    db.insert(QStringLiteral("FreePassUso"),
              {{QStringLiteral("codaluno"), 123}, {QStringLiteral("DataValidade"), core::sqlDate(Today)}});
    EXPECT_FALSE(exhausted(1));
    core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
    core::runQuery(QStringLiteral("DELETE FROM log_maximo_mat_remat"));
    EXPECT_FALSE(exhausted(1));
    EXPECT_EQ(daysRecorded(), QStringLiteral("0"));
    EXPECT_TRUE(state.TextoPeriodoPlano.isEmpty());
}

TEST_F(PeriodLimitTest, AFailureIsLoggedAndLetsThrough)
{
    // A null event date makes the check fail; it logs the failure under its own name and returns
    // false.
    core::runQuery(QStringLiteral("UPDATE log_maximo_mat_remat SET Operacional_Data_evento = NULL"));
    EXPECT_FALSE(exhausted(1));
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_TRUE(errorLog().at(0).endsWith(QStringLiteral(" :: EsgotouAcessosLimitadosPlano")));
}

// Nine days before today plus today exceed both limits. Limit 1 gets the singular text; other
// limits get the plural text with their number.
TEST_F(PeriodLimitTest, DenialTexts)
{
    accessDays(QDate(2026, 3, 1), 9);
    for (const int limit : {1, 9}) {
        SCOPED_TRACE(limit);
        setMember(QStringLiteral("nrodiasperiodoplano"), limit);
        fakes.events.clear();
        decision::DecisionRun run = memberRun();
        EXPECT_EQ(decision::LimitePeriodoPlano(run), StageResult::Ended);
        EXPECT_EQ(fakes.events,
                  (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por ac esgotados|123||"),
                               QStringLiteral("EnviaLog|Acesso de aluno barrado por acessos esgotados : Ana Maria"),
                               QStringLiteral("AvisoAcessoNegado|ESGOTADO AC Ana Maria   ")}));
        EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("Esgotado o acesso"));
        EXPECT_EQ(screen.mensagem(), limit == 1 ? QStringLiteral("ESGOTADO O ACESSO PARA O PLANO: A123")
                                                : QStringLiteral("ESGOTADOS OS 9 ACESSOS PARA O PLANO: A123"));
    }
}

TEST_F(PeriodLimitTest, ANullNumberOfDaysIsNoLimit)
{
    accessDays(QDate(2026, 3, 1), 9);
    // A null day count disables the limit even with a valid plan and the option on: the stage
    // passes and nothing is recorded.
    setMember(QStringLiteral("nrodiasperiodoplano"), QVariant());
    setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(10)));
    station.VerificarDiasAcessoPeriodo = true;
    decision::DecisionRun run = memberRun();

    EXPECT_EQ(decision::CalculaSituacaoPlanoEAmbiente(run), StageResult::Next);
    EXPECT_TRUE(fakes.events.isEmpty());
    EXPECT_EQ(daysRecorded(), QStringLiteral("0"));
    EXPECT_TRUE(state.TextoPeriodoPlano.isEmpty());
}

TEST_F(PeriodLimitTest, ConsultedOnlyForAValidPlanWithTheOptionOn)
{
    accessDays(QDate(2026, 3, 1), 9);
    setMember(QStringLiteral("nrodiasperiodoplano"), 1);
    // With limit 1, the nine days are over it, so only the option and the plan's validity decide
    // whether the stage denies.
    const QList<std::tuple<QDate, bool, bool>> cases = {
        {Today.addDays(10), true, true},   // valid plan, option on: denied
        {Today.addDays(10), false, false}, // option off
        {Today.addDays(-1), true, false},  // plan within its grace
    };
    for (const auto &[due, option, denied] : cases) {
        setMember(QStringLiteral("datavencimento"), core::sqlDate(due));
        station.VerificarDiasAcessoPeriodo = option;
        decision::DecisionRun run = memberRun();
        EXPECT_EQ(decision::CalculaSituacaoPlanoEAmbiente(run), denied ? StageResult::Ended : StageResult::Next);
    }
}

// Sets a plan due far ahead and the ini option that turns on the weekly day check.
class WeeklyDailyLimitTest : public PeriodLimitTest
{
protected:
    WeeklyDailyLimitTest()
    {
        setMember(QStringLiteral("datavencimento"), core::sqlDate(QDate(2026, 12, 31)));
        writeGeneral({QStringLiteral("Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)=SIM")});
    }
    // Gives the run a fixed enrolment whose plano and turma each case can vary, then runs only the
    // weekly and daily stage.
    StageResult limits(const QString &plano = QStringLiteral("2"), const QString &turma = QStringLiteral("1"))
    {
        fakes.events.clear();
        decision::DecisionRun run = memberRun();
        run.enrolment() = {turma, plano, QStringLiteral("1"), QStringLiteral("31/12/2026")};
        return decision::VerificaLimitesSemanaDia(run);
    }
    // Points the member's plan event at plan 7, carrying the given daily maximum, and turns the
    // station's daily limit on.
    void dailyLimitOfPlan(const QVariant &accMaxDia)
    {
        db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 7}, {QStringLiteral("AccMaxDia"), accMaxDia}});
        db.insert(QStringLiteral("log_maximo_mat_remat"), {{QStringLiteral("chave"), 10},
                                                           {QStringLiteral("codaluno"), 123},
                                                           {QStringLiteral("geral_tipo"), 1},
                                                           {QStringLiteral("Geral_Codigo"), 7}});
        station.LimiteDiarioAtivo = true;
    }
};

TEST_F(WeeklyDailyLimitTest, WeekFromMondayCountsPlainMemberAccessDaysBeforeToday)
{
    // Monday 9 to Saturday 14 March; Thursday's access was by class.
    const QDate monday(2026, 3, 9);
    for (int i = 0; i < 6; ++i)
        addHistory(monday.addDays(i), i == 3 ? ClassAccess : PlainAccess);
    addHistory(monday.addDays(2), PlainAccess); // twice on Wednesday
    struct Case
    {
        QDate day;
        int limit;
        QString denial; // "" when let through
    };
    // The weekly count includes only plain accesses on days before today since Monday, with
    // repeats on one day counted once. On Thursday, three days meet a limit of 3. On Saturday,
    // four days, because the class access is left out, meet a limit of 4.
    const QList<Case> cases = {
        {monday, 1, {}},                                 // Monday: nothing before today this week
        {monday.addDays(3), 3, QStringLiteral("(3:3)")}, // Thursday
        {monday.addDays(3), 4, {}},
        {monday.addDays(5), 4, QStringLiteral("(4:4)")}, // Saturday: the class access does not count
        {monday.addDays(6), 1, {}},                      // Sunday counts from the next Monday
        {monday.addDays(7), 1, {}},                      // the next Monday
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        setClock(c.day, QTime(10, 0));
        setMember(QStringLiteral("nrodiassemanaplano"), c.limit);
        // The weekly denial comes when the days counted reach the limit; the text shows count and
        // limit as "(n:n)".
        EXPECT_EQ(limits(), c.denial.isEmpty() ? StageResult::Next : StageResult::Ended);
        if (!c.denial.isEmpty()) {
            EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSOS NA SEMANA ESGOTADOS ") + c.denial);
            EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("Ac semana esgotados"));
            EXPECT_EQ(
                fakes.events,
                (QStringList{
                    QStringLiteral("AvisoAcessoNegado|ESG AC SEMANAna Maria   "),
                    QStringLiteral("GravaHistorico|Aluno barrado por ac na semana esgotados ") + c.denial
                        + QStringLiteral("|123||"),
                    QStringLiteral("EnviaLog|Acesso de aluno barrado por acessos na semana esgotados : Ana Maria")}));
        }
    }
}

TEST_F(WeeklyDailyLimitTest, WeeklyLimitOnlyForAValidPlanAndOneToSixDaysWithoutFreePass)
{
    const QDate monday(2026, 3, 9);
    for (int i = 0; i < 3; ++i)
        addHistory(monday.addDays(i), PlainAccess);
    setClock(monday.addDays(3), QTime(10, 0));
    setMember(QStringLiteral("nrodiassemanaplano"), 3);
    EXPECT_EQ(limits(), StageResult::Ended);
    // Day counts of zero, seven or null are outside one to six, so none of them limits.
    for (const QVariant &days : {QVariant(0), QVariant(7), QVariant()}) {
        setMember(QStringLiteral("nrodiassemanaplano"), days);
        EXPECT_EQ(limits(), StageResult::Next);
    }
    setMember(QStringLiteral("nrodiassemanaplano"), 3);
    // A plan due on the Monday has expired by Thursday, so the weekly limit no longer applies.
    setMember(QStringLiteral("datavencimento"), core::sqlDate(monday));
    EXPECT_EQ(limits(), StageResult::Next);
    setMember(QStringLiteral("datavencimento"), core::sqlDate(QDate(2026, 12, 31)));
    db.insert(QStringLiteral("FreePassUso"),
              {{QStringLiteral("codaluno"), 123}, {QStringLiteral("DataValidade"), core::sqlDate(monday.addDays(3))}});
    EXPECT_EQ(limits(), StageResult::Next);
    // An empty ini turns the weekly option off, and the member passes again.
    writeGeneral({});
    core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
    EXPECT_EQ(limits(), StageResult::Next);
}

TEST_F(WeeklyDailyLimitTest, DailyLimitCountsEveryAccessOfToday)
{
    dailyLimitOfPlan(2);
    addHistory(Today, ClassAccess);
    addHistory(Today.addDays(-1), PlainAccess);
    addHistory(Today, Barred);
    // Yesterday's row is never counted; the denial with the text (2:2) comes only once the manual
    // access is added.
    EXPECT_EQ(limits(), StageResult::Next);
    addHistory(Today, ManualAccess);
    EXPECT_EQ(limits(), StageResult::Ended);
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSOS DIÁRIOS ESGOTADOS (2:2)"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("ac diarios esgotados"));
    EXPECT_EQ(
        fakes.events,
        (QStringList{QStringLiteral("AvisoAcessoNegado|ESG AC DIA  Ana Maria   "),
                     QStringLiteral("GravaHistorico|Aluno barrado por ac diários esgotados (2:2)|123||"),
                     QStringLiteral("EnviaLog|Acesso de aluno barrado por acessos diários esgotados : Ana Maria")}));
}

TEST_F(WeeklyDailyLimitTest, DailyLimitAppliesToPlanMembersWithoutRunningClasses)
{
    dailyLimitOfPlan(1);
    addHistory(Today, PlainAccess);
    struct Case
    {
        QString plano;
        QString turma;
        bool limited;
    };
    // Only the first two plano/turma pairs are limited; the other pairs pass despite today's
    // access.
    const QList<Case> cases = {
        {QStringLiteral("2"), QStringLiteral("1"), true},  {QStringLiteral("4"), QStringLiteral("3"), true},
        {QStringLiteral("2"), QStringLiteral("2"), false}, {QStringLiteral("2"), QStringLiteral("4"), false},
        {QStringLiteral("1"), QStringLiteral("1"), false}, {QStringLiteral("3"), QStringLiteral("1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.plano + QLatin1Char('-') + c.turma).toStdString());
        EXPECT_EQ(limits(c.plano, c.turma), c.limited ? StageResult::Ended : StageResult::Next);
    }
    // With the station flag off, the stage skips the daily check altogether.
    station.LimiteDiarioAtivo = false;
    EXPECT_EQ(limits(), StageResult::Next);
}

TEST_F(WeeklyDailyLimitTest, DailyLimitComesFromThePlanOfTheLatestPlanEvent)
{
    dailyLimitOfPlan(1);
    addHistory(Today, PlainAccess);
    // The event with chave 11, added after the one with chave 10, takes over and points at plan 8.
    db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 8}, {QStringLiteral("AccMaxDia"), 0}});
    db.insert(QStringLiteral("log_maximo_mat_remat"), {{QStringLiteral("chave"), 11},
                                                       {QStringLiteral("codaluno"), 123},
                                                       {QStringLiteral("geral_tipo"), 1},
                                                       {QStringLiteral("Geral_Codigo"), 8}});
    // A daily maximum of zero or null on the latest plan means no limit, even though plan 7 still
    // holds 1.
    EXPECT_EQ(limits(), StageResult::Next);
    core::runQuery(QStringLiteral("UPDATE plano SET AccMaxDia = NULL WHERE CodPlano = 8"));
    EXPECT_EQ(limits(), StageResult::Next);
    core::runQuery(QStringLiteral("UPDATE plano SET AccMaxDia = 1 WHERE CodPlano = 8"));
    EXPECT_EQ(limits(), StageResult::Ended);
}

TEST_F(WeeklyDailyLimitTest, ControlIdWithOnlineBiometricsSkipsBothLimits)
{
    dailyLimitOfPlan(1);
    addHistory(Today, PlainAccess);
    // Both entries are needed; together they make the stage pass with no message at all.
    writeGeneral({QStringLiteral("IP da catraca Control ID=192.168.0.20"),
                  QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)=SIM")});
    EXPECT_EQ(limits(), StageResult::Next);
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(WeeklyDailyLimitTest, StartUpFindsWhetherAnyPlanHasADailyLimit)
{
    if (testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "SQLite only: it drops a table the server's other cases share";
    core::StationState loaded;
    decision::VerificaLimiteDiarioPlano(loaded);
    // With no plan rows, the flag stays off.
    EXPECT_FALSE(loaded.LimiteDiarioAtivo);
    db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 1}, {QStringLiteral("AccMaxDia"), 0}});
    db.insert(QStringLiteral("plano"),
              {{QStringLiteral("CodPlano"), 2}, {QStringLiteral("AccMaxDia"), QStringLiteral("x")}});
    db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 3}, {QStringLiteral("AccMaxDia"), QVariant()}});
    // Zero, non-numeric and null daily maximums do not turn the flag on; plan 4's value 3 does.
    decision::VerificaLimiteDiarioPlano(loaded);
    EXPECT_FALSE(loaded.LimiteDiarioAtivo);
    db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 4}, {QStringLiteral("AccMaxDia"), 3}});
    decision::VerificaLimiteDiarioPlano(loaded);
    EXPECT_TRUE(loaded.LimiteDiarioAtivo);
    core::runQuery(QStringLiteral("DROP TABLE plano"));
    decision::VerificaLimiteDiarioPlano(loaded); // a failure leaves the flag as it was
    EXPECT_TRUE(loaded.LimiteDiarioAtivo);
}

} // namespace
