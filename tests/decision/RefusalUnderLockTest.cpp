/*
 * Runs a table of stage refusals as a parameterised test, one instance per entry. Each entry has
 * an arrange step that inserts the rows or switches that lead to one refusal, and a refuse step
 * that runs the stage. Before the stage, refuse() runs the repeated-access check for member 123,
 * so each refusal follows a kept stamp write. Each instance runs the refusal twice. The first run
 * happens while another program holds the write lock: it must throw DatabaseError, leave no
 * outcome step and write no stamp. The second run, with the lock gone, must show exactly one big
 * message, release nothing and write one stamp. A final test drives the whole decision for a
 * barred trainer through the same lock.
 */
#include "EnrolmentFixture.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "decision/AccessLimits.h"
#include "decision/ClassLog.h"
#include "decision/FacilityCases.h"
#include "decision/FreePass.h"
#include "decision/ReleaseAfterExpiry.h"
#include "decision/MedicalExam.h"
#include "decision/MemberBars.h"
#include "decision/MemberPhoto.h"
#include "decision/PartnerCheckins.h"
#include "decision/PendenciesAndBills.h"
#include "decision/PlanClassMatrix.h"
#include "decision/RepeatedAccess.h"
#include "decision/ScheduledCheckin.h"
#include "decision/StaffAndTrainers.h"

#include <iterator>

using namespace decision_tests;
using decision::DecisionRun;
using decision::StageResult;

namespace {

// Whose refusal it is: member 123 on the member or the not-found path, staff user 4, trainer 8.
enum class Person { Member, Visitor, User, Trainer };

// Declared ahead because Refusal's arrange step takes the fixture, while the fixture's refusals()
// returns Refusal values.
class RefusalUnderLockTest;

// One refusal of the decision's stages: the rows that lead to it, and the stage that gives it.
struct Refusal
{
    // Passed to SCOPED_TRACE, so a failure names the refusal rather than its index.
    const char *name;
    Person person;
    // May be empty for refusals that the fixture's default rows already produce; the test checks
    // for that before calling it.
    std::function<void(RefusalUnderLockTest &)> arrange;
    std::function<StageResult(DecisionRun &)> refuse;
    // Line 2 as the stage notes it on its way, before and apart from the refusal.
    QString noted = QStringLiteral("SEJA BEM-VINDO(A)");
};

// Every refusal runs after the decision kept a write for its outcome: member 123's
// repeated-access stamp.
class RefusalUnderLockTest : public EnrolmentTest, public ::testing::WithParamInterface<int>
{
public:
    // Static so that INSTANTIATE_TEST_SUITE_P can size its Range before any fixture object exists.
    static const QList<Refusal> &refusals();

protected:
    // Adds staff user 4 and trainer 8 with a free timetable, and gives the trainer a due date 30
    // days ahead. Their paths then pass those checks unless an entry changes the row to cause the
    // refusal.
    RefusalUnderLockTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Usuário")},
                                             {QStringLiteral("código"), 4},
                                             {QStringLiteral("Nome"), QStringLiteral("Paula Reis")},
                                             {QStringLiteral("horáriolivre"), 1}});
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Personal trainer")},
                                             {QStringLiteral("código"), 8},
                                             {QStringLiteral("Nome"), QStringLiteral("Marcos Lima")},
                                             {QStringLiteral("horáriolivre"), 1},
                                             {QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(30))}});
    }

    // Runs the refusal's stage on a fresh run of its person that kept the stamp.
    StageResult refuse(const Refusal &refusal)
    {
        fakes.events.clear();
        screen.messages.clear();
        // Line two is reset to the welcome text, so outcomeSteps can spot a stage that rewrote it
        // away from the entry's noted value.
        state.MensagemCatraca = {QStringLiteral("ANA"), QStringLiteral("SEJA BEM-VINDO(A)")};
        DecisionRun run = runOf(refusal.person);
        // The repeated-access check must pass here, leaving member 123's stamp as a write still to
        // be kept. stamps() later counts it: 0 after the locked run and 1 after the free one.
        EXPECT_TRUE(decision::VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), 123));
        return refusal.refuse(run);
    }
    // What the refusal showed, sent or recorded, status texts aside.
    QStringList outcomeSteps(const Refusal &refusal) const
    {
        QStringList steps;
        for (const QString &event : fakes.events) {
            const QString call = event.section(QLatin1Char('|'), 0, 0);
            if (call == QLatin1String("GravaHistorico") || call == QLatin1String("EnviaLog")
                || call == QLatin1String("AvisoAcessoNegado") || call == QLatin1String("LiberaAcesso"))
                steps.append(event);
        }
        for (const auto &message : screen.messages) {
            if (message.style != core::Screen::StatusStyle)
                steps.append(QStringLiteral("MostraMensagem|") + message.text);
        }
        if (state.MensagemCatraca.at(1) != refusal.noted)
            steps.append(QStringLiteral("MensagemCatraca|") + state.MensagemCatraca.at(1));
        return steps;
    }
    // Counts member 123's repeated-access stamps, the one row each successful refuse() should add.
    int stamps() const
    {
        return db.count(QStringLiteral("LogAcesso"), QStringLiteral("Codigo = 123 AND TipoPessoa = 'ALUNO'"));
    }

    // data defaults to a null QVariant, so the bar row has no date unless the entry gives one.
    void bar(const QString &tipo, int codigo, const QString &motivo, const QVariant &data = {}) const
    {
        db.insert(QStringLiteral("pessoasbarradas"), {{QStringLiteral("tipo"), tipo},
                                                      {QStringLiteral("código"), codigo},
                                                      {QStringLiteral("motivo"), motivo},
                                                      {QStringLiteral("Data"), data}});
    }
    void pendency(const QString &tipo, int codigo) const
    {
        db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), codigo},
                                                {QStringLiteral("tipo"), tipo},
                                                {QStringLiteral("Data"), core::sqlDate(Today.addDays(-30))}});
    }
    // Adds an enrolment event for member 123 with the given type and code, due in 21 days, on a
    // class of "TERÇA" from 14:00 to 15:00.
    void enrolmentEvent(int geralTipo, int geralCodigo = 0) const
    {
        db.insert(QStringLiteral("log_maximo_mat_remat"),
                  {{QStringLiteral("codaluno"), 123},
                   {QStringLiteral("geral_tipo"), geralTipo},
                   {QStringLiteral("Geral_Codigo"), geralCodigo},
                   {QStringLiteral("Geral_Vencimento"), core::sqlDate(Today.addDays(21))},
                   {QStringLiteral("Operacional_Data_evento"), core::sqlDate(QDate(2026, 3, 1))},
                   {QStringLiteral("Turma_dia_da_semana"), QStringLiteral("TERÇA")},
                   {QStringLiteral("Turma_horario"), QStringLiteral("14:00 - 15:00")}});
    }
    // Fills turma, plano and ambiente in that order, the same order decideMatrix uses in the
    // matrix test.
    static void onEnrolment(DecisionRun &run, const char *turma, const char *plano, const char *ambiente)
    {
        run.enrolment() = {QString::fromLatin1(turma), QString::fromLatin1(plano), QString::fromLatin1(ambiente),
                           QStringLiteral("20/03/2026")};
    }

    // Plugged into services.checkin only by the booking entry; the other entries keep the
    // fixture's check-in service.
    BookingAtTen bookings;

private:
    // The visitor run loads alunos row 123 into state.RsAluno and follows the NotFound path with
    // an identification string. The staff user and the trainer are built from their acesso rows.
    // Trainer, and any value the switch does not name, falls through to row 8.
    DecisionRun runOf(Person person)
    {
        switch (person) {
        case Person::Member:
            return memberRun();
        case Person::Visitor: {
            state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 123"), {});
            DecisionRun run(services, state);
            run.setPath(DecisionRun::Path::NotFound);
            run.setIdentification(QStringLiteral("A00123"));
            return run;
        }
        case Person::User:
            return runOn(acessoRow(4));
        case Person::Trainer:
            break;
        }
        return runOn(acessoRow(8));
    }
};

// Adapts the void path functions to the refuse signature. Those paths report their refusal only
// through calls and messages, so the result is always Ended.
StageResult ended(void (*path)(DecisionRun &), DecisionRun &run)
{
    path(run);
    return StageResult::Ended;
}

// Built once as a static local. Each entry inserts only the rows its stage needs to refuse.
const QList<Refusal> &RefusalUnderLockTest::refusals()
{
    using T = RefusalUnderLockTest;
    static const QList<Refusal> all = {
        // The member stages.
        {"bar", Person::Member, [](T &t) { t.bar(QStringLiteral("ALUNO"), 123, QStringLiteral("conduta")); },
         decision::VerificaBloqueiosAluno},
        {"pendency", Person::Member, [](T &t) { t.pendency(QStringLiteral("ALUNO"), 123); },
         decision::VerificaPendenciasBoletos},
        {"unpaid bill", Person::Member,
         [](T &t) {
             // A bill for member 123 whose original due date is 30 days past.
             t.db.insert(QStringLiteral("boletos"),
                         {{QStringLiteral("tipotitular"), QStringLiteral("ALUNO")},
                          {QStringLiteral("codigotitular"), 123},
                          {QStringLiteral("vctooriginal"), core::sqlDate(Today.addDays(-30))}});
         },
         decision::VerificaPendenciasBoletos},
        {"Gympass stay over", Person::Member,
         [](T &t) {
             t.partnersSetUp();
             t.passOfToday(1, 0, QStringLiteral("08:00 09:00"));
             t.fakes.gympassStay = true;
         },
         decision::VerificaParceiroGympass},
        {"TotalPass stay over", Person::Member,
         [](T &t) {
             t.partnersSetUp();
             t.passOfToday(1, 1, QStringLiteral("08:00 09:00"));
             t.fakes.totalPassStay = true;
         },
         decision::VerificaParceiroTotalPass},
        {"expired medical exam", Person::Member,
         [](T &t) {
             t.db.insert(QStringLiteral("ExameMedico"),
                         {{QStringLiteral("CodAluno"), 123},
                          {QStringLiteral("BloquearAposValidade"), 1},
                          {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(-1))}});
         },
         decision::VerificaExameMedico},
        {"no photo", Person::Member, [](T &t) { t.snapshot.BarrarSemFoto = true; }, decision::VerificaFotoAluno},
        {"only scheduled accesses", Person::Member,
         [](T &t) { t.writeGeneral({QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)=SIM")}); },
         decision::VerificaSomenteAgendamento},
        {"no class of today", Person::Member, [](T &t) { t.station.ValidarHorarioPorLogTurmas = true; },
         decision::ValidaHorarioLogTurmas},
        {"outside the class of today", Person::Member,
         [](T &t) {
             t.station.ValidarHorarioPorLogTurmas = true;
             t.enrolmentEvent(2, 3);
         },
         decision::ValidaHorarioLogTurmas},
        {"plan days used up", Person::Member,
         [](T &t) {
             // One day allowed per plan period, a plan-type enrolment event, and an earlier access
             // in history, so the period has no days left.
             t.setMember(QStringLiteral("nrodiasperiodoplano"), 1);
             t.enrolmentEvent(1);
             t.addHistory(QDate(2026, 3, 2), QStringLiteral("ACESSO DE ALUNO"));
         },
         decision::LimitePeriodoPlano},
        {"days of the week used up", Person::Member,
         [](T &t) {
             // Turns on the weekly-days option, with one day per week and an access already
             // recorded this week.
             t.writeGeneral({QStringLiteral("Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)=SIM")});
             t.setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(21)));
             t.setMember(QStringLiteral("nrodiassemanaplano"), 1);
             t.addHistory(QDate(2026, 3, 9), QStringLiteral("ACESSO DE ALUNO"));
         },
         [](DecisionRun &run) {
             onEnrolment(run, "1", "2", "1");
             return decision::VerificaLimitesSemanaDia(run);
         }},
        {"accesses of the day used up", Person::Member,
         [](T &t) {
             // Plan 7 allows one access a day. The enrolment event points at plan 7, the station
             // enforces the daily limit, and today's history already holds an access.
             t.db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 7}, {QStringLiteral("AccMaxDia"), 1}});
             t.enrolmentEvent(1, 7);
             t.station.LimiteDiarioAtivo = true;
             t.addHistory(Today, QStringLiteral("ACESSO DE ALUNO"));
         },
         [](DecisionRun &run) {
             onEnrolment(run, "1", "2", "1");
             return decision::VerificaLimitesSemanaDia(run);
         }},
        {"facility expired",
         Person::Member,
         {},
         [](DecisionRun &run) {
             onEnrolment(run, "1", "1", "3");
             return decision::DecideSituacaoAmbiente(run);
         }},
        {"no valid enrolment",
         Person::Member,
         {},
         [](DecisionRun &run) {
             // Pair "1-1" is the case that the matrix test shows as no valid enrolment under every
             // timetable setup.
             onEnrolment(run, "1", "1", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         }},
        {"outside the plan timetable", Person::Member, [](T &t) { t.setMember(QStringLiteral("terça"), PlanClosed); },
         [](DecisionRun &run) {
             // Pair "2-1" with the plan timetable closed is refused by the plan check alone.
             onEnrolment(run, "1", "2", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         }},
        {"outside the class timetable", Person::Member,
         [](T &t) { t.setMember(QStringLiteral("terçaTurma"), ClassClosed); },
         [](DecisionRun &run) {
             // Pair "1-2" with the class timetable closed is refused by the class check alone.
             onEnrolment(run, "2", "1", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         }},
        {"outside both timetables", Person::Member,
         [](T &t) {
             t.setMember(QStringLiteral("terça"), PlanClosed);
             t.setMember(QStringLiteral("terçaTurma"), ClassClosed);
         },
         [](DecisionRun &run) {
             // Pair "2-2" with both timetables closed misses both checks. Each check writes "FORA
             // DE HORARIO" on line two without answering, hence the noted value.
             onEnrolment(run, "2", "2", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         },
         QStringLiteral("FORA DE HORARIO")}, // by the two timetable checks that do not answer
        {"expired enrolment",
         Person::Member,
         {},
         [](DecisionRun &run) {
             onEnrolment(run, "1", "3", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         }},
        {"unforeseen situation",
         Person::Member,
         {},
         [](DecisionRun &run) {
             // Pair "9-9" is not in the matrix, so the stage ends with its general failure.
             onEnrolment(run, "9", "9", "1");
             return decision::DecideSituacaoPlanoTurma(run);
         }},
        // The not-found path.
        {"DCC bar of the visitor", Person::Visitor,
         [](T &t) {
             t.bar(QStringLiteral("ALUNO"), 123, QStringLiteral("BLOQUEADO POR DCC [1]"),
                   core::sqlDate(QDate(2026, 1, 5)));
         },
         decision::VerificaBloqueiosVisitante},
        {"Gympass stay over of the visitor", Person::Visitor,
         [](T &t) {
             t.partnersSetUp();
             t.passOfToday(1, 0, QStringLiteral("08:00 09:00"));
             t.fakes.gympassStay = true;
         },
         decision::VerificaParceiroGympass},
        {"booking without a Gympass check-in", Person::Visitor,
         [](T &t) {
             // The booking refusal needs the alunos contact flag set, the booking fake as check-in
             // service, and check-in turned on at the station.
             core::runQuery(QStringLiteral("UPDATE alunos SET ContatoSMS = 1"));
             t.services.checkin = &t.bookings;
             t.station.CheckinAtivo = true;
         },
         decision::VerificaCheckinAgendado},
        {"expired service", Person::Visitor,
         [](T &t) {
             t.db.insert(QStringLiteral("ValidadeServ"),
                         {{QStringLiteral("DataVal"), core::sqlDate(Today.addDays(-1))},
                          {QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                          {QStringLiteral("CodigoPessoa"), 123}});
         },
         decision::VerificaValidadeServico},
        {"visits used up", Person::Visitor, {}, decision::DecideMatriculasVisitante},
        {"expired enrolment of the visitor", Person::Visitor,
         [](T &t) {
             // An enrolment row carrying only the member code, enough for the visitor stage to
             // find an expired enrolment.
             t.db.insert(QStringLiteral("matrículas"), {{QStringLiteral("codaluno"), 123}});
         },
         decision::DecideMatriculasVisitante},
        // Staff users and trainers.
        {"staff user bar", Person::User, [](T &t) { t.bar(QStringLiteral("USUÁRIO"), 4, QStringLiteral("conduta")); },
         [](DecisionRun &run) { return ended(decision::PathUsuario, run); }},
        {"staff user timetable", Person::User,
         [](T &) { core::runQuery(QStringLiteral("UPDATE acesso SET \"horáriolivre\" = 0 WHERE \"código\" = 4")); },
         [](DecisionRun &run) { return ended(decision::PathUsuario, run); }},
        {"trainer repeated access", Person::Trainer,
         [](T &t) {
             // A trainer stamp from 60 seconds ago, written in the yyyyMMddHHmmss text that the
             // stamp column holds.
             t.db.insert(QStringLiteral("LogAcesso"),
                         {{QStringLiteral("Codigo"), 8},
                          {QStringLiteral("TipoPessoa"), QStringLiteral("PERSONAL")},
                          {QStringLiteral("dataHoraUltAcesso"),
                           core::Clock::now().addSecs(-60).toString(QStringLiteral("yyyyMMddHHmmss"))}});
         },
         [](DecisionRun &run) { return ended(decision::PathPersonal, run); }},
        {"trainer bar", Person::Trainer, [](T &t) { t.bar(QStringLiteral("PERSONAL"), 8, QStringLiteral("conduta")); },
         [](DecisionRun &run) { return ended(decision::PathPersonal, run); }},
        {"trainer pendency", Person::Trainer, [](T &t) { t.pendency(QStringLiteral("PERSONAL"), 8); },
         [](DecisionRun &run) { return ended(decision::PathPersonal, run); }},
        {"trainer expired", Person::Trainer,
         [](T &) {
             // The trainer's due date is moved 60 days into the past.
             core::runQuery(QStringLiteral("UPDATE acesso SET datavencimento = ? WHERE \"código\" = 8"),
                            {core::sqlDate(Today.addDays(-60))});
         },
         [](DecisionRun &run) { return ended(decision::PathPersonal, run); }},
        {"trainer timetable", Person::Trainer,
         [](T &) { core::runQuery(QStringLiteral("UPDATE acesso SET \"horáriolivre\" = 0 WHERE \"código\" = 8")); },
         [](DecisionRun &run) { return ended(decision::PathPersonal, run); }},
    };
    return all;
}

// While another program holds the write lock, the refusal shows nothing: the kept write fails
// first and the decision's error handler gives the one outcome. Afterwards the same refusal is
// given once, with the write kept.
TEST_P(RefusalUnderLockTest, NothingOfTheRefusalPrecedesItsKeptWrites)
{
    // GetParam is an index into refusals(), fixed by the Range below.
    const Refusal &refusal = refusals().at(GetParam());
    SCOPED_TRACE(refusal.name);
    if (refusal.arrange)
        refusal.arrange(*this);
    {
        // The lock lasts for this block only. The stage must fail with the database error before
        // showing, sending or recording anything of its refusal.
        const OtherProgramWriting otherProgram(db);
        EXPECT_THROW(refuse(refusal), core::DatabaseError);
        EXPECT_EQ(outcomeSteps(refusal), QStringList());
    }
    // The failed write left no stamp, so the second run below is not refused as a repeated access.
    EXPECT_EQ(stamps(), 0);

    // Same run again without the lock: the refusal is now given once, and its stamp is kept.
    EXPECT_EQ(refuse(refusal), StageResult::Ended);
    const QStringList steps = outcomeSteps(refusal);
    // The steps are printed on failure, so a second message or a missing message can be read from
    // the log.
    EXPECT_EQ(steps.filter(QStringLiteral("MostraMensagem|")).size(), 1) << steps.join(u'\n').toStdString();
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(stamps(), 1);
}

// Creates one instance per table entry, numbered from 0.
INSTANTIATE_TEST_SUITE_P(EveryRefusalOfTheStages, RefusalUnderLockTest,
                         ::testing::Range(0, int(RefusalUnderLockTest::refusals().size())));

class DecisionUnderLockTest : public EnrolmentTest
{
};

// The decision as a whole: a barred trainer under another program's write lock gets the error
// as the one outcome; once the lock is gone the bar is given and its stamp holds the next access.
TEST_F(DecisionUnderLockTest, ARefusalWhoseWritesMeetALockHasTheErrorAsItsOneOutcome)
{
    // Trainer 8 has a password, so decide() can identify them, and a conduct bar.
    db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Personal trainer")},
                                         {QStringLiteral("código"), 8},
                                         {QStringLiteral("Nome"), QStringLiteral("Marcos Lima")},
                                         {QStringLiteral("senha"), QStringLiteral("888888")},
                                         {QStringLiteral("horáriolivre"), 1}});
    db.insert(QStringLiteral("pessoasbarradas"), {{QStringLiteral("tipo"), QStringLiteral("PERSONAL")},
                                                  {QStringLiteral("código"), 8},
                                                  {QStringLiteral("motivo"), QStringLiteral("conduta")}});
    // Upper-cases non-status messages, so the checks below don't depend on letter case.
    const auto bigMessages = [this] {
        QStringList shown;
        for (const auto &message : screen.messages) {
            if (message.style != core::Screen::StatusStyle)
                shown.append(message.text.toUpper());
        }
        return shown;
    };
    {
        // Under the lock, the decision's error handler gives the single outcome: one error
        // message, the error's denial notice and hiding the partner pictures. No stamp is written.
        const OtherProgramWriting otherProgram(db);
        decide(QStringLiteral("888888"));
        ASSERT_EQ(bigMessages().size(), 1) << bigMessages().join(u'\n').toStdString();
        EXPECT_TRUE(bigMessages().first().startsWith(QStringLiteral("ERRO "))) << bigMessages().first().toStdString();
        EXPECT_TRUE(bigMessages().first().endsWith(QStringLiteral(" NA LINHA 355")));
        EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 355   "),
                                             QStringLiteral("hidePartnerPictures")}));
    }
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);

    screen.messages.clear();
    fakes.events.clear();
    // With the lock gone, the bar is shown, recorded once in history and stamped.
    decide(QStringLiteral("888888"));
    EXPECT_EQ(bigMessages(), QStringList(QStringLiteral("BI: CONDUTA")));
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")).size(), 1);
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);

    screen.messages.clear();
    // 60 seconds later, the stamp just written makes the next attempt a repeated access, so the
    // bar is not shown again.
    core::Clock::advance(60);
    decide(QStringLiteral("888888"));
    EXPECT_EQ(bigMessages(), QStringList(QStringLiteral("ACESSO SEGUIDO (5MIN)")));
}

} // namespace
