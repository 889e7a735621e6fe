/*
 * Checks the two appointment stages of an access decision for member 7. A tolerance stage reads
 * two general settings into a window around the clock. The scheduled-appointment stage and the
 * make-up-class stage then each release the member when their SIM switch is set and a row of today
 * falls in range. The fixture seeds the member's acesso row and tolerances of 15 and 10. runAt
 * sets the clock, clears the fake events and runs the tolerance stage, expecting Next, before the
 * stage under test.
 */
#include "DecisionFixture.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "decision/Appointments.h"
#include "decision/DecisionFailure.h"

using namespace decision_tests;
using decision::StageResult;

namespace {


class AppointmentsTest : public DecisionTest
{
protected:
    AppointmentsTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")},
                                             {QStringLiteral("foto"), QStringLiteral("ana.jpg")},
                                             {QStringLiteral("horáriolivre"), 1}});
        setTolerances(QStringLiteral("15"), QStringLiteral("10"));
    }

    // Setting 0 is how far ahead of now an appointment may lie, and setting 1 is how far behind.
    // With 15 and 10 at 10:00, the window is 09:50 to 10:15.
    static void setTolerances(const QString &antes, const QString &apos)
    {
        core::GravaIni(core::GeneralSection, QStringLiteral("Tolerancia checkin e agendamento 0"), antes);
        core::GravaIni(core::GeneralSection, QStringLiteral("Tolerancia checkin e agendamento 1"), apos);
    }
    // Stores an appointment of member 7 on the given day with its hour kept as the given text, so
    // tests can store hours without a leading zero.
    void appointment(const QDate &date, const QString &horario) const
    {
        db.insert(QStringLiteral("AGCAgendamentos"), {{QStringLiteral("CODALUNO"), 7},
                                                      {QStringLiteral("data"), core::sqlDate(date)},
                                                      {QStringLiteral("horario"), horario}});
    }
    // Creates class `turma` with its "HH:MM - HH:MM" range and books member 7 into it for Today
    // through aulasLinear.
    void makeUp(int turma, const QString &horario) const
    {
        db.insert(QStringLiteral("turmas"), {{QStringLiteral("código"), turma}, {QStringLiteral("horario"), horario}});
        db.insert(QStringLiteral("aulasLinear"), {{QStringLiteral("CODALUNO"), 7},
                                                  {QStringLiteral("data"), core::sqlDate(Today)},
                                                  {QStringLiteral("codturma"), turma}});
    }

    // Stage 10 then the given stage, on a fresh run of the member at the given time.
    StageResult runAt(const QTime &time, decision::StageFunction stage)
    {
        setClock(Today, time);
        fakes.events.clear();
        decision::DecisionRun run = runOn(acessoRow(7));
        // Checked here so that a setup which breaks the tolerance read shows up apart from the
        // stage's own result.
        EXPECT_EQ(decision::LeToleranciasAgendamento(run), StageResult::Next);
        return stage(run);
    }
};

TEST_F(AppointmentsTest, ToleranceWindowIsClampedToTheDay)
{
    struct Case
    {
        QTime now;
        QString antes, apos;
        QString janelaDe, janelaAte;
    };
    // In case two, 00:05 minus 15 would fall into the previous day, so JanelaDe stops at 00:00. In
    // case three, 23:50 plus 15 passes midnight, so JanelaAte stops at 23:59. Case four shows that
    // spaces around a value are ignored.
    const Case cases[] = {
        {QTime(10, 0), QStringLiteral("15"), QStringLiteral("10"), QStringLiteral("09:50"), QStringLiteral("10:15")},
        {QTime(0, 5), QStringLiteral("0"), QStringLiteral("15"), QStringLiteral("00:00"), QStringLiteral("00:05")},
        {QTime(23, 50), QStringLiteral("15"), QStringLiteral("0"), QStringLiteral("23:50"), QStringLiteral("23:59")},
        {QTime(12, 0), QStringLiteral(" 90 "), QStringLiteral("90"), QStringLiteral("10:30"), QStringLiteral("13:30")},
    };
    for (const Case &c : cases) {
        setTolerances(c.antes, c.apos);
        setClock(Today, c.now);
        decision::DecisionRun run = runOn(acessoRow(7));
        // Its result is not checked here, only the window it leaves in the run.
        decision::LeToleranciasAgendamento(run);
        EXPECT_EQ(run.appointmentWindow().JanelaDe, c.janelaDe) << c.now.toString().toStdString();
        EXPECT_EQ(run.appointmentWindow().JanelaAte, c.janelaAte) << c.now.toString().toStdString();
    }
}

TEST_F(AppointmentsTest, ToleranceThatIsNoWholeNumberEndsTheDecisionWithoutRelease)
{
    // An empty value and a word both make the read throw DecisionFailure. The loop leaves "quinze"
    // in place for the full decision below.
    for (const QString &bad : {QString(), QStringLiteral("quinze")}) {
        setTolerances(QStringLiteral("15"), bad);
        decision::DecisionRun run = runOn(acessoRow(7));
        EXPECT_THROW(decision::LeToleranciasAgendamento(run), decision::DecisionFailure);
    }
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    appointment(Today, QStringLiteral("10:00"));
    screen.setPin(QStringLiteral("A00007")); // not decide(): that would mend the key as the start-up does
    // Through the whole decision the failure does not escape: there is no release, and the message
    // names a line instead.
    decision.TESTA_ACESSO();
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_TRUE(screen.mensagem().contains(QStringLiteral(" NA LINHA 500"))) << screen.mensagem().toStdString();
}

TEST_F(AppointmentsTest, AppointmentInsideTheWindowReleasesWithTheWorkoutCheck)
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    appointment(Today, QStringLiteral("08:00"));
    // Yesterday's 09:00 appointment would fit the window at 09:00, so the 9:00 case shows that
    // only today's date counts.
    appointment(Today.addDays(-1), QStringLiteral("09:00"));
    struct Case
    {
        QTime now;
        bool released;
    };
    // With 15 and 10, 07:45 gives the window 07:35 to 08:00 and 08:10 gives 08:00 to 08:25, both
    // holding 08:00 on an edge. One minute further either way leaves it out, so both edges are
    // inclusive.
    const Case cases[] = {
        {QTime(7, 45), true}, {QTime(8, 10), true}, {QTime(7, 44), false}, {QTime(8, 11), false}, {QTime(9, 0), false},
    };
    for (const Case &c : cases) {
        const StageResult result = runAt(c.now, decision::VerificaAgendamentoAGC);
        EXPECT_EQ(result, c.released ? StageResult::Ended : StageResult::Next) << c.now.toString().toStdString();
    }

    // A last run at 08:00 for the event order: the workout check comes before the release, and
    // both name fields on the release line are padded to 16 characters.
    runAt(QTime(8, 0), decision::VerificaAgendamentoAGC);
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("Verificando AGC, aguarde..."));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("VerificarPrescricoes|7"),
                                         QStringLiteral("LiberaAcesso|Ana Souza       AGENDAMENTO     |0"),
                                         QStringLiteral("verificaAvisos|Ana Souza|"), QStringLiteral("LblBorda|0"),
                                         QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                                         QStringLiteral("GravaHistorico|Acesso de aluno por agendamento AGC|7||"),
                                         QStringLiteral("EnviaLog|Acesso de aluno : Ana Souza")}));
}

TEST_F(AppointmentsTest, AppointmentHoursAreComparedAsText)
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    setTolerances(QStringLiteral("15"), QStringLiteral("15"));
    // At 08:30 with 15 and 15 the window is 08:15 to 08:45. "8:30" sorts after "08:45" as text
    // because '8' follows '0', so this appointment misses.
    appointment(Today, QStringLiteral("8:30"));
    EXPECT_EQ(runAt(QTime(8, 30), decision::VerificaAgendamentoAGC), StageResult::Next);

    // At 00:05 the window is clamped to 00:00 to 00:20, so an appointment at midnight, on its
    // lower edge, releases.
    appointment(Today, QStringLiteral("00:00"));
    EXPECT_EQ(runAt(QTime(0, 5), decision::VerificaAgendamentoAGC), StageResult::Ended);
}

TEST_F(AppointmentsTest, StagesOffReadTheTolerancesOnly)
{
    // Neither switch is SIM here, so both stages go on with Next and show no message or fake
    // event, though today's data would fit.
    appointment(Today, QStringLiteral("10:00"));
    makeUp(3, QStringLiteral("09:30 - 10:30"));
    EXPECT_EQ(runAt(QTime(10, 0), decision::VerificaAgendamentoAGC), StageResult::Next);
    EXPECT_EQ(runAt(QTime(10, 0), decision::VerificaReposicaoTurma), StageResult::Next);
    EXPECT_TRUE(fakes.events.isEmpty());
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(AppointmentsTest, MakeUpClassWidenedByHalfAnHourReleasesWithoutWorkoutCheck)
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com reposição agendada (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    makeUp(3, QStringLiteral("19:00 - 20:00"));
    makeUp(4, QStringLiteral("23:40 - 23:55"));
    makeUp(5, QStringLiteral("00:10 - 00:20"));
    struct Case
    {
        QTime now;
        bool released;
    };
    // The span is 30 minutes around the class's own range, not the 15 and 10 tolerances, so
    // 19:00-20:00 admits from 18:30 to 20:30. At 23:59, class 4 widened past its 23:55 end admits.
    // At 00:00, class 5 widened back across midnight admits. At 12:00 no class fits.
    const Case cases[] = {
        {QTime(18, 30), true}, {QTime(20, 30), true}, {QTime(18, 29), false}, {QTime(20, 31), false},
        {QTime(23, 59), true}, {QTime(0, 0), true},   {QTime(12, 0), false},
    };
    for (const Case &c : cases) {
        const StageResult result = runAt(c.now, decision::VerificaReposicaoTurma);
        EXPECT_EQ(result, c.released ? StageResult::Ended : StageResult::Next) << c.now.toString().toStdString();
    }

    // Unlike the appointment release, this one calls no workout check first and records its own
    // history text.
    runAt(QTime(23, 59), decision::VerificaReposicaoTurma);
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("Verificando reposição, aguarde..."));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("LiberaAcesso|Ana Souza       AGENDAMENTO     |0"),
                                         QStringLiteral("verificaAvisos|Ana Souza|"), QStringLiteral("LblBorda|0"),
                                         QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                                         QStringLiteral("GravaHistorico|Acesso de aluno por reposição turmas|7||"),
                                         QStringLiteral("EnviaLog|Acesso de aluno : Ana Souza")}));
}

TEST_F(AppointmentsTest, MalformedClassHoursEndTheDecision)
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com reposição agendada (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    // A one-digit hour does not parse, so the stage throws; the tolerance stage is not run first
    // in this test.
    makeUp(3, QStringLiteral("7:00 - 8:00"));
    setClock(Today, QTime(7, 30));
    decision::DecisionRun run = runOn(acessoRow(7));
    EXPECT_THROW(decision::VerificaReposicaoTurma(run), decision::DecisionFailure);
}

TEST_F(AppointmentsTest, AppointmentReleaseKeepsTheWelcomeLine)
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    // Through the whole decision, an appointment release keeps the welcome text in the second
    // turnstile line.
    appointment(Today, QStringLiteral("10:05"));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Ana Souza       AGENDAMENTO     |0")});
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno por agendamento AGC|7||")});
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SEJA BEM-VINDO(A)"));
}

} // namespace
