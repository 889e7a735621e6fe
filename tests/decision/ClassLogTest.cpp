/*
 * Checks ValidaTurmas and its stage ValidaHorarioLogTurmas, which admit member 123 only when an
 * enrolment row in log_maximo_mat_remat fits. The row must name today's weekday, be no more than
 * five days past due, and have a class time that holds the clock once widened by the station's
 * entry and exit tolerances. The fixture turns the check on with tolerances 10 and 5. validAt sets
 * the clock, clears the fake events and asks ValidaTurmas on a fresh member run, so the events
 * left after a call belong to that call alone.
 */
#include "EnrolmentFixture.h"

#include "decision/ClassLog.h"
#include "decision/DecisionFailure.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

class ClassLogTest : public EnrolmentTest
{
protected:
    ClassLogTest()
    {
        station.ValidarHorarioPorLogTurmas = true;
        station.ToleranciaEntradaTurma = 10;
        station.ToleranciaSaidaTurma = 5;
    }
    // Every row is for member 123; the due date defaults to the end of the month so that only
    // tests about it need to set it.
    void addClass(int turma, const QString &weekday, const QString &horario,
                  const QDate &due = QDate(2026, 3, 31)) const
    {
        db.insert(QStringLiteral("log_maximo_mat_remat"), {{QStringLiteral("codaluno"), 123},
                                                           {QStringLiteral("geral_tipo"), 2},
                                                           {QStringLiteral("Geral_Codigo"), turma},
                                                           {QStringLiteral("Geral_Vencimento"), core::sqlDate(due)},
                                                           {QStringLiteral("Turma_dia_da_semana"), weekday},
                                                           {QStringLiteral("Turma_horario"), horario}});
    }
    static void clearClasses() { core::runQuery(QStringLiteral("DELETE FROM log_maximo_mat_remat")); }
    bool validAt(const QTime &at, const QDate &day = Today)
    {
        setClock(day, at);
        fakes.events.clear();
        decision::DecisionRun run = memberRun();
        return decision::ValidaTurmas(run, 123, Nome, 5);
    }
};

TEST_F(ClassLogTest, ClassTimeWidenedByTheTolerancesWithInclusiveEdges)
{
    addClass(3, QStringLiteral("TERÇA"), QStringLiteral("07:00 - 08:00"));
    // With 07:00-08:00 and tolerances 10 and 5, the span is 06:50 to 08:05; each edge admits and
    // the minute beyond it refuses.
    const QList<QPair<QTime, bool>> cases = {
        {QTime(6, 49), false}, {QTime(6, 50), true}, {QTime(7, 30), true}, {QTime(8, 5), true}, {QTime(8, 6), false}};
    for (const auto &[at, admitted] : cases) {
        SCOPED_TRACE(at.toString().toStdString());
        EXPECT_EQ(validAt(at), admitted);
    }
    // the refusal outside the class time writes no history row
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|FORA DE HORAAna Maria   "),
                                         QStringLiteral("EnviaLog|Acesso fora de horário (aluno) : Ana Maria")}));
    // These texts and the events above come from the last case, the 08:06 refusal.
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO FORA DE HORÁRIO\r\nANA MARIA"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO"));
}

TEST_F(ClassLogTest, TolerancesAcrossMidnightAndAnyRowOfToday)
{
    addClass(3, QStringLiteral("TERÇA"), QStringLiteral("23:30 - 23:59"));
    // An exit tolerance of 15 carries 23:59 past midnight, and 23:59 still admits.
    station.ToleranciaSaidaTurma = 15;
    EXPECT_TRUE(validAt(QTime(23, 59)));
    clearClasses();
    addClass(3, QStringLiteral("TERÇA"), QStringLiteral("00:10 - 01:00"));
    // An entry tolerance of 20 moves 00:10 back before midnight, and 00:00 still admits.
    station.ToleranciaEntradaTurma = 20;
    EXPECT_TRUE(validAt(QTime(0, 0)));
    // With two rows for today, one row that fits is enough.
    addClass(4, QStringLiteral("TERÇA"), QStringLiteral("18:00 - 19:00"));
    EXPECT_TRUE(validAt(QTime(18, 30))); // the second row admits
}

TEST_F(ClassLogTest, DueLimitAndWeekdayDecideWhichEnrolmentsCount)
{
    struct Case
    {
        const char *name;
        QString weekday;
        QDate due;
        QDate day;
        bool admitted;
    };
    const QDate monday(2026, 3, 9);
    const QDate thursday(2026, 3, 12);
    const QDate sunday(2026, 3, 15);
    // Rows up to five days past due count and six do not. The weekday must match today's ignoring
    // case but keeping accents, so "terça" and "sábado" pass while "TERCA" and "SABADO" fail. In
    // the Saturday cases the due date lies after the day, so only the weekday decides.
    const QList<Case> cases = {
        {"due five days ago", QStringLiteral("TERÇA"), Today.addDays(-5), Today, true},
        {"due six days ago", QStringLiteral("TERÇA"), Today.addDays(-6), Today, false},
        {"lower case with accent", QStringLiteral("terça"), Today, Today, true},
        {"without its accent", QStringLiteral("TERCA"), Today, Today, false},
        {"another weekday", QStringLiteral("SEGUNDA"), Today, Today, false},
        {"Monday", QStringLiteral("Segunda"), monday, monday, true},
        {"Thursday", QStringLiteral("QUINTA"), thursday, thursday, true},
        {"Saturday", QStringLiteral("sábado"), sunday, QDate(2026, 3, 14), true},
        {"Saturday without accent", QStringLiteral("SABADO"), sunday, QDate(2026, 3, 14), false},
        {"Sunday", QStringLiteral("DOMINGO"), sunday, sunday, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearClasses();
        addClass(3, c.weekday, QStringLiteral("07:00 - 12:00"), c.due);
        EXPECT_EQ(validAt(QTime(10, 0), c.day), c.admitted);
        // A refusal for no valid enrolment also writes a history row, unlike a refusal outside the
        // class time.
        if (!c.admitted) {
            EXPECT_EQ(fakes.events,
                      (QStringList{
                          QStringLiteral("AvisoAcessoNegado|MATRIC VENCIAna Maria   "),
                          QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida ou sem atividade|123||"),
                          QStringLiteral("EnviaLog|Acesso de aluno barrado por matrícula vencida ou nenhuma "
                                         "atividade válida : Ana Maria")}));
            EXPECT_EQ(screen.mensagem(), QStringLiteral("MATRÍCULA VENCIDA OU NENHUMA ATIVIDADE VÁLIDA PARA O SETOR "));
            EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("Matricula vencida"));
        }
    }
}

TEST_F(ClassLogTest, FlaggedClassesOnly)
{
    addClass(7, QStringLiteral("TERÇA"), QStringLiteral("07:00 - 12:00"));
    const QList<QPair<QString, bool>> cases = {
        {QString(), true},              // none flagged: every class counts
        {QStringLiteral("3,5"), false}, // class 7 is not seen
        {QStringLiteral("3,5,7"), true},
    };
    for (const auto &[flagged, admitted] : cases) {
        SCOPED_TRACE(flagged.toStdString());
        station.TurmasSinalizadas = flagged;
        EXPECT_EQ(validAt(QTime(10, 0)), admitted);
    }
    // This list, with text beyond codes and commas, makes the check throw DecisionFailure.
    station.TurmasSinalizadas = QStringLiteral("3,7) OR (1=1");
    EXPECT_THROW(validAt(QTime(10, 0)), decision::DecisionFailure);
}

TEST_F(ClassLogTest, StageGoesToTheReleaseByClass)
{
    addClass(3, QStringLiteral("TERÇA"), QStringLiteral("07:00 - 12:00"));
    // Through the whole decision, a fitting class leads to a release labelled VENC. and a history
    // row naming access by class.
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Ana Maria       VENC.           |0")});
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno por turma|123||")});

    clearClasses();
    // With no class rows the stage returns Ended, so a refusal also ends the decision; with the
    // switch off it returns Next.
    decision::DecisionRun run = memberRun();
    EXPECT_EQ(decision::ValidaHorarioLogTurmas(run), StageResult::Ended);
    station.ValidarHorarioPorLogTurmas = false;
    EXPECT_EQ(decision::ValidaHorarioLogTurmas(run), StageResult::Next);
}

TEST_F(ClassLogTest, MalformedClassTimeEndsInTheErrorHandler)
{
    // A class time that does not parse reaches the decision's error handler: there is no release,
    // and the screen shows an error text.
    addClass(3, QStringLiteral("TERÇA"), QStringLiteral("7h - 8h"));
    decide(QStringLiteral("A00123"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO 13 - ")));
}

} // namespace
