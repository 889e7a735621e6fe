/*
 * Tests the stage that decides on a member's plan and class pair (DecideSituacaoPlanoTurma),
 * covering each pair under three timetable setups. For each case it checks the exact fake calls,
 * the big message, line two of the turnstile text, and the two after-expiry access counters.
 * decideMatrix resets the shared fixture state before each run, so cases in one loop don't see
 * each other's stamps or events. When the stage answers ReleaseByClass, decideMatrix also runs
 * LiberaPorTurma. The remaining tests cover how the counter grows, how it reads a concurrent
 * write, rollback, order against the workout check, repeated access and an unknown pair.
 */
#include "EnrolmentFixture.h"

#include "decision/DecisionFailure.h"
#include "decision/PlanClassMatrix.h"
#include "decision/ReleaseByClass.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

// Which of the member's two timetable fields are open. setTimetables closes the plan field only
// for BothClosed and opens the class field only for BothOpen, so no setup has only the class open.
enum class Timetables { BothOpen, BothClosed, OnlyPlanOpen };

// Each kind maps to one fixed trace in expected(), so the case table below names outcomes instead
// of spelling out events.
enum class Outcome {
    Release,        // "Acesso de aluno"
    ClassRelease,   // "Acesso de aluno por turma"
    RefusedByCheck, // the timetable check spoke for itself
    NoValidEnrolment,
    BothTimetablesMiss,
    ExpiredEnrolment,
};

// The trace of any release: prescriptions check, release with name and due text, warnings, the
// border and modal calls, then history and log for code 123. Only the history text and the log
// line differ between the two release kinds.
QStringList releaseEvents(const QString &history, const QString &log)
{
    return {QStringLiteral("VerificarPrescricoes|123"),
            QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/03/2026|0"),
            QStringLiteral("verificaAvisos|Ana Maria|"),
            QStringLiteral("LblBorda|0"),
            QStringLiteral("showModal"),
            QStringLiteral("LblBorda|1"),
            QStringLiteral("GravaHistorico|") + history + QStringLiteral("|123||"),
            QStringLiteral("EnviaLog|") + log};
}

// An empty screen or line2 means the loop does not check that field; events are always compared
// exactly.
struct Expected
{
    QStringList events;
    QString screen;
    QString line2;
};

// Release leaves line2 empty because a plan release can keep the "FORA DE HORARIO" text from a
// class check that was silent. A timetable refusal by one check only logs. A miss on both
// timetables first sends the denial notice. An expired enrolment writes history and log before the
// notice, and its screen adds the name in upper case after CRLF.
Expected expected(Outcome outcome)
{
    const QString welcome = QStringLiteral("SEJA BEM-VINDO(A)");
    const QString outside = QStringLiteral("FORA DE HORARIO");
    const QString notAllowedLog = QStringLiteral("EnviaLog|Horário não permitido (ALUNO) : Ana Maria");
    switch (outcome) {
    case Outcome::Release:
        return {
            releaseEvents(QStringLiteral("Acesso de aluno"), QStringLiteral("Acesso de aluno : Ana Maria")), {}, {}};
    case Outcome::ClassRelease:
        return {releaseEvents(QStringLiteral("Acesso de aluno por turma"),
                              QStringLiteral("Acesso de aluno por turma: Ana Maria")),
                {},
                welcome};
    case Outcome::RefusedByCheck:
        return {{notAllowedLog}, QStringLiteral("HORÁRIO NÃO PERMITIDO!"), outside};
    case Outcome::NoValidEnrolment:
        return {{QStringLiteral("AvisoAcessoNegado|SEM MATR VALAna Maria   ")},
                QStringLiteral("NENHUMA MATRÍCULA VÁLIDA !"),
                QStringLiteral("Nenhuma matrícula válida")};
    case Outcome::BothTimetablesMiss:
        return {{QStringLiteral("AvisoAcessoNegado|FORA DE HORAAna Maria   "), notAllowedLog},
                QStringLiteral("HORÁRIO NÃO PERMITIDO!"),
                outside};
    case Outcome::ExpiredEnrolment:
        return {{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|123||"),
                 QStringLiteral("EnviaLog|Acesso de aluno barrado por matrícula vencida : Ana Maria"),
                 QStringLiteral("AvisoAcessoNegado|Matrícula VeAna Maria   ")},
                QStringLiteral("MATRÍCULA VENCIDA !\r\nANA MARIA"),
                QStringLiteral("Matrícula Vencida !")};
    }
    // Reached only with a value outside the enum; the result is an empty expectation.
    return {};
}

class PlanClassMatrixTest : public EnrolmentTest
{
protected:
    // Runs the matrix (and the release by class it may lead to) on a fresh state.
    StageResult decideMatrix(const QString &plano, const QString &turma)
    {
        // The stamps left by earlier runs are dropped here. Without this, the second run of a loop
        // would be refused as a repeated access, as RepeatedAccessRefusedBeforeAnyCounterOrWorkout
        // shows.
        forgetLastAccesses();
        fakes.events.clear();
        screen.shown.clear();
        // Line two starts as the welcome text, so a stage that rewrites it can be seen.
        state.MensagemCatraca = {QStringLiteral("Ana"), QStringLiteral("SEJA BEM-VINDO(A)")};
        decision::DecisionRun run = memberRun();
        // Enrolment fields in order: turma, plano, ambiente, due text. The case label "p-t" puts
        // plano first.
        run.enrolment() = {turma, plano, QStringLiteral("1"), QStringLiteral("20/03/2026")};
        StageResult result = decision::DecideSituacaoPlanoTurma(run);
        // LiberaPorTurma finishes a ReleaseByClass answer, so the caller sees Ended and the full
        // release trace in both release kinds.
        if (result == StageResult::ReleaseByClass)
            result = decision::LiberaPorTurma(run);
        return result;
    }
    void setTimetables(Timetables timetables) const
    {
        setMember(QStringLiteral("terça"), timetables == Timetables::BothClosed ? PlanClosed : PlanOpen);
        setMember(QStringLiteral("terçaTurma"), timetables == Timetables::BothOpen ? ClassOpen : ClassClosed);
    }
    // Each case starts with both counters NULL, which the reads below report as the text "Null".
    static void resetCounters()
    {
        core::runQuery(QStringLiteral("UPDATE acesso SET \"AcessosApósVencMat\" = NULL"));
        core::runQuery(QStringLiteral("UPDATE alunos SET NroAcessoAutomaticosAposVenc = NULL"));
    }
    static QString acessoCounter() { return valueOf(QStringLiteral("SELECT \"AcessosApósVencMat\" FROM acesso")); }
    static QString alunosCounter()
    {
        return valueOf(QStringLiteral("SELECT NroAcessoAutomaticosAposVenc FROM alunos"));
    }
};

// Checks every pair against every timetable setup. counted marks pairs whose release raises both
// after-expiry counters. For example, "4-1" with both timetables open releases and leaves "1" in
// each counter. With both closed it is refused, and the counters stay "Null".
TEST_F(PlanClassMatrixTest, EveryPairUnderEveryTimetable)
{
    using O = Outcome;
    struct Case
    {
        QString pair;
        O bothOpen;
        O bothClosed;
        O onlyPlanOpen;
        bool counted; // when released
    };
    const QList<Case> cases = {
        {QStringLiteral("1-1"), O::NoValidEnrolment, O::NoValidEnrolment, O::NoValidEnrolment, false},
        {QStringLiteral("2-1"), O::Release, O::RefusedByCheck, O::Release, false},
        {QStringLiteral("4-1"), O::Release, O::RefusedByCheck, O::Release, true},
        {QStringLiteral("3-1"), O::ExpiredEnrolment, O::ExpiredEnrolment, O::ExpiredEnrolment, false},
        {QStringLiteral("1-3"), O::ExpiredEnrolment, O::ExpiredEnrolment, O::ExpiredEnrolment, false},
        {QStringLiteral("3-3"), O::ExpiredEnrolment, O::ExpiredEnrolment, O::ExpiredEnrolment, false},
        {QStringLiteral("1-2"), O::ClassRelease, O::RefusedByCheck, O::RefusedByCheck, false},
        {QStringLiteral("1-4"), O::ClassRelease, O::RefusedByCheck, O::RefusedByCheck, true},
        {QStringLiteral("3-2"), O::Release, O::RefusedByCheck, O::RefusedByCheck, false},
        {QStringLiteral("3-4"), O::Release, O::RefusedByCheck, O::RefusedByCheck, true},
        {QStringLiteral("2-3"), O::Release, O::RefusedByCheck, O::Release, false},
        {QStringLiteral("4-3"), O::Release, O::RefusedByCheck, O::Release, true},
        {QStringLiteral("2-2"), O::Release, O::BothTimetablesMiss, O::Release, false},
        {QStringLiteral("2-4"), O::Release, O::BothTimetablesMiss, O::Release, true},
        {QStringLiteral("4-2"), O::Release, O::BothTimetablesMiss, O::Release, true},
        {QStringLiteral("4-4"), O::Release, O::BothTimetablesMiss, O::Release, true},
    };
    const QList<QPair<Timetables, const char *>> timetables = {{Timetables::BothOpen, "both open"},
                                                               {Timetables::BothClosed, "both closed"},
                                                               {Timetables::OnlyPlanOpen, "plan open"}};
    for (const Case &c : cases) {
        for (const auto &[tables, label] : timetables) {
            SCOPED_TRACE(c.pair.toStdString() + ", " + label);
            setTimetables(tables);
            resetCounters();
            // Picks the column of the case that matches the current timetable setup.
            const Outcome outcome = tables == Timetables::BothOpen     ? c.bothOpen
                                    : tables == Timetables::BothClosed ? c.bothClosed
                                                                       : c.onlyPlanOpen;
            // Every pair ends the decision here, whether it refuses or releases; only the trace
            // tells them apart.
            EXPECT_EQ(decideMatrix(c.pair.left(1), c.pair.right(1)), StageResult::Ended);
            const Expected want = expected(outcome);
            EXPECT_EQ(fakes.events, want.events);
            if (!want.screen.isEmpty()) {
                EXPECT_EQ(screen.mensagem(), want.screen);
            }
            if (!want.line2.isEmpty()) {
                EXPECT_EQ(state.MensagemCatraca.at(1), want.line2);
            }
            const bool released = outcome == O::Release || outcome == O::ClassRelease;
            // A refused run never touches the counters, even for a counted pair. "2-4" with both
            // timetables closed keeps "Null".
            const QString counter = released && c.counted ? QStringLiteral("1") : QStringLiteral("Null");
            EXPECT_EQ(acessoCounter(), counter);
            EXPECT_EQ(alunosCounter(), counter);
        }
    }
}

// With only the plan timetable open, pair "2-2" releases by plan. The class check's miss stays
// silent except that it leaves "FORA DE HORARIO" on line two of the release.
TEST_F(PlanClassMatrixTest, ASilentMissLeavesForaDeHorarioOnLineTwoOfARelease)
{
    setTimetables(Timetables::OnlyPlanOpen);
    decideMatrix(QStringLiteral("2"), QStringLiteral("2"));
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno|123||")});
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO"));
}

// The second run of "4-1" counts again, from 1 to 2, because decideMatrix drops the first run's
// stamp.
TEST_F(PlanClassMatrixTest, CounterGrowsAtEachAccessWithinTheGrace)
{
    setTimetables(Timetables::BothOpen);
    resetCounters();
    decideMatrix(QStringLiteral("4"), QStringLiteral("1"));
    decideMatrix(QStringLiteral("4"), QStringLiteral("1"));
    EXPECT_EQ(acessoCounter(), QStringLiteral("2"));
    EXPECT_EQ(alunosCounter(), QStringLiteral("2"));
}

// The run is built while the counters are NULL, then another station sets them to 1. The release
// must add to the stored value, giving 2, rather than write back 1 from what the run read.
TEST_F(PlanClassMatrixTest, CounterKeepsWhatAnotherStationCountedMeanwhile)
{
    setTimetables(Timetables::BothOpen);
    resetCounters();
    decision::DecisionRun run = memberRun();                                        // read here without a count
    core::runQuery(QStringLiteral("UPDATE acesso SET \"AcessosApósVencMat\" = 1")); // the other station's access
    core::runQuery(QStringLiteral("UPDATE alunos SET NroAcessoAutomaticosAposVenc = 1"));
    run.enrolment() = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("20/03/2026")};
    EXPECT_EQ(decision::DecideSituacaoPlanoTurma(run), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    EXPECT_EQ(acessoCounter(), QStringLiteral("2"));
    EXPECT_EQ(alunosCounter(), QStringLiteral("2"));
}

// A counter already at its limit makes the increment throw DecisionFailure. For "4-1" the throw
// comes before VerificarPrescricoes is called. For "2-4" and "1-4" the prescriptions check has
// already run. No case reaches LiberaAcesso.
TEST_F(PlanClassMatrixTest, CounterRunsBeforeTheWorkoutCheckOnlyInTheReleaseByPlan)
{
    setTimetables(Timetables::BothOpen);
    const QList<QPair<QString, bool>> cases = {
        {QStringLiteral("4-1"), false}, {QStringLiteral("2-4"), true}, {QStringLiteral("1-4"), true}};
    for (const auto &[pair, workoutRan] : cases) {
        SCOPED_TRACE(pair.toStdString());
        setMember(QStringLiteral("AcessosApósVencMat"), 32767); // one more overflows
        EXPECT_THROW(decideMatrix(pair.left(1), pair.right(1)), decision::DecisionFailure);
        EXPECT_EQ(fakes.calls(QStringLiteral("VerificarPrescricoes")).size(), workoutRan ? 1 : 0);
        EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    }
}

// A trigger refuses the update of alunos, so the decision throws. The acesso counter staying
// "Null" shows that both updates are committed together or not at all.
TEST_F(PlanClassMatrixTest, CounterChangesBothRowsOrNeither)
{
    setTimetables(Timetables::BothOpen);
    resetCounters();
    db.addRefusal(QStringLiteral("refuse_counter"), QStringLiteral("BEFORE UPDATE ON alunos"),
                  QStringLiteral("recusado"));
    EXPECT_ANY_THROW(decideMatrix(QStringLiteral("1"), QStringLiteral("4")));
    EXPECT_EQ(acessoCounter(), QStringLiteral("Null"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());

    core::runQuery(QStringLiteral("DROP TRIGGER refuse_counter"));
    core::runQuery(QStringLiteral("DELETE FROM alunos")); // no alunos row: the acesso counter still rises
    // With the trigger gone and no alunos row to update, the same pair releases and the acesso
    // counter alone reaches 1.
    decideMatrix(QStringLiteral("1"), QStringLiteral("4"));
    EXPECT_EQ(acessoCounter(), QStringLiteral("1"));
}

TEST_F(PlanClassMatrixTest, RepeatedAccessRefusedBeforeAnyCounterOrWorkout)
{
    setTimetables(Timetables::BothOpen);
    resetCounters();
    // The first run releases "4-4" and leaves its stamp. The second run keeps that stamp and is
    // refused as a repeated access, before the prescriptions check or the counters run, so the
    // counter stays at 1.
    decideMatrix(QStringLiteral("4"), QStringLiteral("4"));
    fakes.events.clear();
    decision::DecisionRun run = memberRun();
    run.enrolment() = {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("20/03/2026")};
    EXPECT_EQ(decision::DecideSituacaoPlanoTurma(run), StageResult::Ended);
    EXPECT_TRUE(fakes.calls(QStringLiteral("VerificarPrescricoes")).isEmpty());
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(acessoCounter(), QStringLiteral("1"));
}

// Plano 2 with turma 5 is not in the matrix. The stage shows the pair as plano-turma ("2-5") and
// sends only the general-failure denial notice.
TEST_F(PlanClassMatrixTest, UnforeseenPairFailsGenerally)
{
    decision::DecisionRun run = memberRun();
    run.enrolment() = {QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("20/03/2026")};
    EXPECT_EQ(decision::DecideSituacaoPlanoTurma(run), StageResult::Ended);
    EXPECT_EQ(screen.mensagem(), QStringLiteral("SITUAÇÃO NÃO PREVISTA ! 2-5"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("AvisoAcessoNegado|FALHA GERAL Ana Maria   ")});
}

} // namespace
