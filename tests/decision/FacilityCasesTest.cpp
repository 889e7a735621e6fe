/*
 * Drives DecideSituacaoAmbiente directly on member 123's run, with the enrolment set from
 * facility, plan and class status codes. Each case checks whether the stage ends or passes to the
 * next stage, which service lines it records, and whether both after-due access counters move. A
 * second test runs whole decisions on a facility that expired yesterday until its grace accesses
 * run out.
 */
#include "EnrolmentFixture.h"

#include "decision/FacilityCases.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

class FacilityCasesTest : public EnrolmentTest
{
};

TEST_F(FacilityCasesTest, CasesOfTheFacilityStatus)
{
    enum class Outcome { Matrix, Release, CountedRelease, ExpiredDenial };
    struct Case
    {
        const char *ambientePlanoTurma;
        Outcome outcome;
    };
    // Each string is "facility plan class". As this table lays out: facility 1 moves on; facility
    // 2 releases. Facility 4 releases and counts, unless the plan is 4 or the class is 2. Facility
    // 3 with plan 1 and class 1 is denied as expired; with plan 2 or class 3 it moves on.
    const QList<Case> cases = {
        {"1 3 3", Outcome::Matrix},         {"2 3 3", Outcome::Release},        {"2 2 4", Outcome::Release},
        {"4 1 1", Outcome::CountedRelease}, {"4 3 3", Outcome::CountedRelease}, {"4 1 3", Outcome::CountedRelease},
        {"4 4 1", Outcome::Matrix},         {"4 1 2", Outcome::Matrix},         {"3 1 1", Outcome::ExpiredDenial},
        {"3 2 1", Outcome::Matrix},         {"3 1 3", Outcome::Matrix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ambientePlanoTurma);
        const QStringList codes = QString::fromLatin1(c.ambientePlanoTurma).split(QLatin1Char(' '));
        // Each case starts from the same counters (4 in acesso, Null in alunos), no last-access
        // stamps and no events, so cases do not affect each other.
        setMember(QStringLiteral("AcessosApósVencMat"), 4);
        core::runQuery(QStringLiteral("UPDATE alunos SET NroAcessoAutomaticosAposVenc = NULL"));
        forgetLastAccesses();
        fakes.events.clear();
        decision::DecisionRun run = memberRun();
        // The enrolment takes class, plan, facility and date in that order, so the codes are read
        // in reverse.
        run.enrolment() = {codes.at(2), codes.at(1), codes.at(0), QStringLiteral("20/03/2026")};

        const StageResult result = decision::DecideSituacaoAmbiente(run);

        // Only a case that moves on returns Next; every release or denial ends the stage.
        EXPECT_EQ(result, c.outcome == Outcome::Matrix ? StageResult::Next : StageResult::Ended);
        const bool released = c.outcome == Outcome::Release || c.outcome == Outcome::CountedRelease;
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
                  released ? QStringList{QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/03/2026|0")}
                           : QStringList());
        if (released) {
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Acesso de aluno|123||")});
            EXPECT_EQ(fakes.calls(QStringLiteral("EnviaLog")),
                      QStringList{QStringLiteral("EnviaLog|Acesso de aluno : Ana Maria")});
            EXPECT_EQ(fakes.calls(QStringLiteral("VerificarPrescricoes")),
                      QStringList{QStringLiteral("VerificarPrescricoes|123")});
        }
        if (c.outcome == Outcome::ExpiredDenial) {
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|123||")});
        }
        const bool counted = c.outcome == Outcome::CountedRelease;
        // A counted release moves acesso's counter from 4 to 5 and sets alunos' from Null to 5.
        // Every other outcome leaves both untouched.
        EXPECT_EQ(valueOf(QStringLiteral("SELECT \"AcessosApósVencMat\" FROM acesso")),
                  counted ? QStringLiteral("5") : QStringLiteral("4"));
        EXPECT_EQ(valueOf(QStringLiteral("SELECT NroAcessoAutomaticosAposVenc FROM alunos")),
                  counted ? QStringLiteral("5") : QStringLiteral("Null"));
    }
}

TEST_F(FacilityCasesTest, GraceReleasesRunOutAtTheGraceAccesses)
{
    // Two grace accesses within 30 grace days, on a facility due yesterday: attempts 1 and 2 are
    // released, attempt 3 is denied.
    setSetting(QStringLiteral("tempoextraacessos"), 2);
    setSetting(QStringLiteral("tempoextradias"), 30);
    setMember(QStringLiteral("datavencimentoambiente"), core::sqlDate(Today.addDays(-1)));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Without this, the repeated-access block would stop the next attempt before the grace
        // rules are reached.
        forgetLastAccesses();
        fakes.events.clear();
        decide(QStringLiteral("A00123"));
        if (attempt <= 2) {
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Acesso de aluno|123||")});
        } else {
            // beyond its grace, without plan nor classes: no manual release row, denied
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|123||")});
        }
    }
    // Only the two released attempts were counted; the denied third one was not.
    EXPECT_EQ(valueOf(QStringLiteral("SELECT NroAcessoAutomaticosAposVenc FROM alunos")), QStringLiteral("2"));
}

} // namespace
