/*
 * Tests the enrolment status rules. The pure status function is checked against a table of due
 * dates, grace days, counted accesses and grace accesses, and the release-date label against pairs
 * of dates. Whole decisions are then run for member 123 whose class, plan and facility due dates
 * differ. Today is a Tuesday, so the "terça" and "terçaTurma" columns are the timetables read at
 * 10:00.
 */
#include "EnrolmentFixture.h"

#include "decision/DecisionFailure.h"
#include "decision/DecisionTexts.h"
#include "decision/EnrolmentStages.h"

using namespace decision_tests;
using decision::DataVencimentoLiberacao;
using decision::SituacaoMatricula;

namespace {

// Open 08:00–12:00 and so open at the fixture's 10:00; ClassClosedNow (14:00–18:00) is closed
// then.
const QString PlanOpenNow = QStringLiteral("080012000000000000000000");
const QString ClassOpenNow = QStringLiteral("08001200000000000000000000000000");
const QString ClassClosedNow = QStringLiteral("14001800000000000000000000000000");

class EnrolmentStatusTest : public EnrolmentTest
{
};

TEST_F(EnrolmentStatusTest, StatusFromDueDateGraceDaysAndGraceAccesses)
{
    const QVariant null;
    const QDate yesterday = Today.addDays(-1);
    struct Case
    {
        const char *name;
        QDate due;
        QVariant graceDays;
        QVariant count;
        QVariant graceAccesses;
        QString expected;
    };
    // As traced in these cases: no due date gives 1; due today or later gives 2; a passed due date
    // gives 4 while within grace and 3 once past it. With due 3 days ago and 3 grace days it is
    // still 4; at 4 days it is 3. A count equal to the grace accesses (5 of 5) ends the grace, as
    // does a grace-access limit of 0 with a count of 0. A Null count or a Null limit does not end
    // it.
    const QList<Case> cases = {
        {"no due date", {}, 3, 0, 5, QStringLiteral("1")},
        {"due today", Today, 0, 9, 0, QStringLiteral("2")},
        {"due later", Today.addDays(30), null, null, null, QStringLiteral("2")},
        {"yesterday, no grace days", yesterday, 0, null, 5, QStringLiteral("3")},
        {"yesterday, one grace day", yesterday, 1, 0, 5, QStringLiteral("4")},
        {"yesterday, grace accesses used", yesterday, 1, 5, 5, QStringLiteral("3")},
        {"grace accesses 0, count 0", yesterday, 3, 0, 0, QStringLiteral("3")},
        {"grace accesses 0, count Null", yesterday, 3, null, 0, QStringLiteral("4")},
        {"grace accesses Null", yesterday, 3, 99, null, QStringLiteral("4")},
        {"grace days over, count Null", Today.addDays(-4), 3, null, null, QStringLiteral("3")},
        {"last grace day", Today.addDays(-3), 3, 4, 5, QStringLiteral("4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SituacaoMatricula(c.due, c.graceDays, c.count, c.graceAccesses), c.expected);
    }
    // On a passed due date, Null grace days throw instead of giving a status.
    EXPECT_THROW(SituacaoMatricula(yesterday, null, 0, 5), decision::DecisionFailure);
}

TEST_F(EnrolmentStatusTest, ReleaseLabelShowsTheLaterDueDate)
{
    const QDate may10(2026, 5, 10);
    // The later of the two dates, shown as dd/MM/yyyy. A null date is ignored, and two nulls give
    // an empty string.
    EXPECT_EQ(DataVencimentoLiberacao(may10, QDate(2026, 5, 20)), QStringLiteral("20/05/2026"));
    EXPECT_EQ(DataVencimentoLiberacao(may10, QDate(2026, 5, 1)), QStringLiteral("10/05/2026"));
    EXPECT_EQ(DataVencimentoLiberacao(may10, may10), QStringLiteral("10/05/2026"));
    EXPECT_EQ(DataVencimentoLiberacao({}, QDate(2026, 5, 1)), QStringLiteral("01/05/2026"));
    EXPECT_EQ(DataVencimentoLiberacao(may10, {}), QStringLiteral("10/05/2026"));
    EXPECT_EQ(DataVencimentoLiberacao({}, {}), QString());
    // The name is padded to 16 columns: "Ana Maria" is 9 characters plus 7 spaces. A default
    // status labels "VENC." padded to 16 as well, with no date.
    EXPECT_EQ(decision::TextoLiberacao(Nome, decision::EnrolmentStatus().label()),
              QStringLiteral("Ana Maria       VENC.           "));
}

TEST_F(EnrolmentStatusTest, ValidClassInsideItsTimetableReleasesByClassWhateverPlanAndFacility)
{
    setMember(QStringLiteral("datavencimentoturma"), core::sqlDate(Today.addDays(10)));
    setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(-60)));
    setMember(QStringLiteral("datavencimentoambiente"), core::sqlDate(Today.addDays(-60)));
    setMember(QStringLiteral("terçaTurma"), ClassOpenNow);
    decide(QStringLiteral("A00123"));
    // The label carries the class due date, today plus 10 = 20/03/2026, even though the plan and
    // facility expired 60 days ago.
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/03/2026|0")});
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno por turma|123||")});
    EXPECT_EQ(fakes.calls(QStringLiteral("EnviaLog")),
              QStringList{QStringLiteral("EnviaLog|Acesso de aluno por turma: Ana Maria")});
}

TEST_F(EnrolmentStatusTest, ValidClassOutsideItsTimetableGoesOnSilentlyToThePlan)
{
    setMember(QStringLiteral("datavencimentoturma"), core::sqlDate(Today.addDays(10)));
    setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(20)));
    setMember(QStringLiteral("terçaTurma"), ClassClosedNow);
    setMember(QStringLiteral("terça"), PlanOpenNow);
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno|123||")});
    // The release falls back to the plan: history says "Acesso de aluno" rather than "por turma",
    // and the label shows the plan due date, today plus 20 = 30/03/2026.
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Ana Maria       VENC. 30/03/2026|0")});
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO")); // the silent class miss stays
}

TEST_F(EnrolmentStatusTest, NullGraceDaysOnAPassedDueDateEndsInTheErrorHandler)
{
    // Null grace days make SituacaoMatricula throw, as above; the whole decision then shows the
    // "ERRO 94 - " message and releases nothing.
    setSetting(QStringLiteral("tempoextradias"), QVariant());
    setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(-1)));
    decide(QStringLiteral("A00123"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO 94 - ")));
}

} // namespace
