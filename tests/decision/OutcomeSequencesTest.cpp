/*
 * Checks the order in which a decision run's release and denial steps reach the fakes, the screen
 * and the database. Each test builds a DecisionRun over the seeded acesso row, or over RsAluno for
 * the visitor, calls release or deny, and compares the recorded events, screen messages, kept rows
 * and LogAcesso counts. Clock advances between runs decide whether the repeated-access block
 * refuses: 60 seconds after a stamped release it refuses, and 600 seconds after it does not. The
 * last tests drive runInOrder with two free stage functions that append to a file-level list.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "decision/DecisionTexts.h"
#include "decision/Stage.h"

using namespace decision_tests;
using decision::Denial;
using decision::InfoWindow;
using decision::Release;

namespace {

// Seeds Ana Maria (código 123) in acesso for the member tests and Bia (Codigo 45) in alunos for
// the visitor test.
class OutcomeSequencesTest : public DecisionTest
{
protected:
    OutcomeSequencesTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Maria")}});
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 45}, {QStringLiteral("Nome"), QStringLiteral("Bia")}});
    }
    // A fresh Release is built per run because its history comes from that run; the label follows
    // the name padded to 16 characters, so "Ana Maria" (9) gains 7 spaces before "VENC.
    // 20/05/2026" in the LiberaAcesso event.
    static Release memberRelease(decision::DecisionRun &run)
    {
        Release release;
        release.label = QStringLiteral("VENC. 20/05/2026");
        release.repeatedAccessBlock = true;
        release.workoutCheck = true;
        // memberHistory puts the person's code from the acesso row into the history call, as in
        // "GravaHistorico|Acesso de aluno por turma|123||".
        release.history = run.memberHistory(QStringLiteral("Acesso de aluno por turma"));
        release.log = QStringLiteral("Acesso de aluno por turma: ") + run.personName();
        return release;
    }
};

TEST_F(OutcomeSequencesTest, MemberReleaseRunsTheBlockAndTheWorkoutBeforeTheTurnstileOpens)
{
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_TRUE(run.release(memberRelease(run)));
    // The prescriptions check precedes the turnstile, the member window sits between LblBorda 0
    // and LblBorda 1, and history and log come last.
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("VerificarPrescricoes|123"),
                                         QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/05/2026|0"),
                                         QStringLiteral("verificaAvisos|Ana Maria|"), QStringLiteral("LblBorda|0"),
                                         QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                                         QStringLiteral("GravaHistorico|Acesso de aluno por turma|123||"),
                                         QStringLiteral("EnviaLog|Acesso de aluno por turma: Ana Maria")}));

    // Sixty seconds after a stamped release is short enough for the repeated-access block to
    // refuse the next try.
    core::Clock::advance(60);
    fakes.events.clear();
    EXPECT_FALSE(run.release(memberRelease(run))); // the block refused: nothing released or recorded
    // The refusal comes before any of the release steps, so none of the three calls appears.
    EXPECT_TRUE(fakes.calls(QStringLiteral("VerificarPrescricoes")).isEmpty());
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_TRUE(fakes.calls(QStringLiteral("GravaHistorico")).isEmpty());
}

// The workout check may print and records the workout: it finds the kept writes in, and a
// database that refuses them leaves it unrun.
TEST_F(OutcomeSequencesTest, TheWorkoutCheckRunsOnlyOnceTheKeptWritesAreIn)
{
    // -1 stays if the hook never runs; the hook is called inside the workout check and counts the
    // LogAcesso stamps present at that moment.
    int stampsAtTheCheck = -1;
    fakes.duringWorkout = [&] { stampsAtTheCheck = db.count(QStringLiteral("LogAcesso")); };
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_TRUE(run.release(memberRelease(run)));
    EXPECT_EQ(stampsAtTheCheck, 1);

    // Six hundred seconds puts the second run past the block, so it reaches its kept writes.
    core::Clock::advance(600);
    fakes.events.clear();
    decision::DecisionRun later = runOn(acessoRow(123));
    // While this object lives the database refuses the run's writes, so release throws before the
    // workout check or any other event.
    const OtherProgramWriting otherProgram(db);
    EXPECT_THROW(later.release(memberRelease(later)), std::exception);
    EXPECT_TRUE(fakes.events.isEmpty()) << fakes.events.join(QLatin1Char('\n')).toStdString();
}

// The sheet the workout check printed is recorded once the turnstile was reached, and dropped
// when it was not or when the decision ended in its error before the release.
TEST_F(OutcomeSequencesTest, TheWorkoutSheetIsRecordedOnlyWithAReachedRelease)
{
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_TRUE(run.release(memberRelease(run)));
    // With the turnstile reached, the printed sheet is recorded.
    EXPECT_EQ(fakes.sheetOutcomes, QStringList{QStringLiteral("recordPrinted|1")});

    core::Clock::advance(600);
    fakes.sheetOutcomes.clear();
    // A failing turnstile still makes release return true; the sheet outcome, not the return
    // value, shows it was unreached.
    fakes.turnstileFails = true;
    decision::DecisionRun unreached = runOn(acessoRow(123));
    EXPECT_TRUE(unreached.release(memberRelease(unreached)));
    EXPECT_EQ(fakes.sheetOutcomes, QStringList{QStringLiteral("dropPrinted|2")});

    // Only 60 seconds later, yet the block does not refuse, because the unreached release left no
    // stamp.
    core::Clock::advance(60);
    fakes.sheetOutcomes.clear();
    fakes.turnstileFails = false;
    // The hook throws after printing; the exception leaves release and the printed sheet is
    // dropped rather than recorded.
    fakes.duringWorkout = [] { throw std::runtime_error("falha depois da impressão"); };
    decision::DecisionRun failed = runOn(acessoRow(123));
    EXPECT_THROW(failed.release(memberRelease(failed)), std::runtime_error);
    EXPECT_EQ(fakes.sheetOutcomes, QStringList{QStringLiteral("dropPrinted|2")});
}

// A release that opened no turnstile (its failure logged and shown by the release) is no
// access: the person is told, and no member window, log line or history row follows.
TEST_F(OutcomeSequencesTest, AReleaseThatOpenedNoTurnstileIsNotRecorded)
{
    fakes.turnstileFails = true;
    decision::DecisionRun run = runOn(acessoRow(123));

    EXPECT_TRUE(run.release(memberRelease(run)));

    // The run stops after LiberaAcesso: the kept history write is dropped (dropKept) instead of
    // written, and no window or log follows.
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("VerificarPrescricoes|123"),
                                         QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/05/2026|0"),
                                         QStringLiteral("dropKept|GravaHistorico|Acesso de aluno por turma|123||")}));
    // The failure is shown in upper case on the screen.
    EXPECT_EQ(screen.mensagem(), QStringLiteral("CATRACA NÃO LIBERADA"));
    // Nobody passed: the stamp goes, so the block does not refuse the person's next try.
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);

    // The retry 60 seconds later is released, writing exactly one history row and one stamp.
    core::Clock::advance(60);
    fakes.turnstileFails = false;
    fakes.events.clear();
    decision::DecisionRun again = runOn(acessoRow(123));
    EXPECT_TRUE(again.release(memberRelease(again)));
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")).size(), 1);
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
}

TEST_F(OutcomeSequencesTest, TheHistoryRowCarriesTheMomentOfTheReleaseNotOfTheWindowsEnd)
{
    // Two seconds before midnight, so the 30 seconds spent in the modal carry the clock into the
    // next day.
    const QDateTime released(QDate(2026, 3, 10), QTime(23, 59, 58));
    setClock(released.date(), released.time());
    fakes.duringModal = [] { core::Clock::advance(30); };
    decision::DecisionRun run = runOn(acessoRow(123));

    EXPECT_TRUE(run.release(memberRelease(run)));

    ASSERT_EQ(fakes.keptRows.size(), 1);
    // The kept row keeps the moment of the release, 23:59:58 on the first day, not the later
    // moment when the window closed.
    EXPECT_EQ(fakes.keptRows[0].moment, released);
    const QStringList events = fakes.events;
    // Only the moment is taken early; the history write itself still follows the modal.
    EXPECT_LT(events.indexOf(QStringLiteral("showModal")),
              events.indexOf(QStringLiteral("GravaHistorico|Acesso de aluno por turma|123||")));
}

TEST_F(OutcomeSequencesTest, VisitorReleaseFillsTheVisitorWindowFromRsAluno)
{
    // RsAluno is set directly and the path is NotFound, so the name Bia and the code 45 come from
    // the alunos row, not from acesso.
    state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 45"), {});
    decision::DecisionRun run(services, state);
    run.setPath(decision::DecisionRun::Path::NotFound);
    Release release;
    release.label = QStringLiteral("VISITANTE");
    release.window = InfoWindow::Visitor;
    release.history = run.memberHistory(QStringLiteral("Acesso de visitante"));
    release.log = QStringLiteral("Acesso de visitante : Bia");
    // The return value is not checked here; only the visitor window call and the history row are.
    run.release(release);
    EXPECT_EQ(fakes.calls(QStringLiteral("verificaAvisosVisitante")),
              QStringList{QStringLiteral("verificaAvisosVisitante|Bia|")});
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de visitante|45||")});
}

TEST_F(OutcomeSequencesTest, DenialRunsInItsUsualOrder)
{
    decision::DecisionRun run = runOn(acessoRow(123));
    // Judging by the expectations, "BARRADO" ends up in MensagemCatraca, "Barrado\r\nAna Maria" on
    // the screen and the TextoNegacao text in AvisoAcessoNegado.
    run.deny({run.memberHistory(QStringLiteral("Aluno barrado")), QStringLiteral("Aluno barrado : Ana Maria"),
              QStringLiteral("BARRADO"), QStringLiteral("Barrado\r\nAna Maria"),
              decision::TextoNegacao(QStringLiteral("BARRADO"), QStringLiteral("Ana Maria"))});
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Aluno barrado|123||"),
                                         QStringLiteral("EnviaLog|Aluno barrado : Ana Maria"),
                                         QStringLiteral("AvisoAcessoNegado|BARRADO     Ana Maria   ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BARRADO"));
    // The screen text is upper-cased, so "Barrado\r\nAna Maria" shows as "BARRADO\r\nANA MARIA".
    EXPECT_EQ(screen.mensagem(), QStringLiteral("BARRADO\r\nANA MARIA"));
}

// The kept writes go in before the refusal is given: a locked database leaves the error
// handler's word as the only one.
TEST_F(OutcomeSequencesTest, ADenialWhoseWritesMeetALockGivesNoRefusalOfItsOwn)
{
    decision::DecisionRun run = runOn(acessoRow(123));
    // Queues an extra kept write so the denial has something to apply while the database refuses
    // writes.
    run.writes().add(QStringLiteral("UPDATE alunos SET visitas = 9 WHERE Codigo = 45"), {}, {});
    const OtherProgramWriting otherProgram(db);

    EXPECT_THROW(run.deny({run.memberHistory(QStringLiteral("Aluno barrado")), QStringLiteral("Aluno barrado"),
                           QStringLiteral("BARRADO"), QStringLiteral("Barrado"), QStringLiteral("BARRADO")}),
                 std::exception);
    // The failed writes leave no event at all, and no turnstile message is set.
    EXPECT_TRUE(fakes.events.isEmpty()) << fakes.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(state.MensagemCatraca.at(1).isEmpty());
}

} // namespace

namespace {

// Shared by the two stage functions below; each test clears it before calling runInOrder.
QStringList stagesRun;

// Records run.step(), which shows that runInOrder sets the step to the stage's number before
// calling it.
decision::StageResult passes(decision::DecisionRun &run)
{
    stagesRun.append(QStringLiteral("passes@%1").arg(run.step()));
    return decision::StageResult::Next;
}

// Any result other than Next stops runInOrder and becomes its result.
decision::StageResult goesToClassRelease(decision::DecisionRun &run)
{
    stagesRun.append(QStringLiteral("class@%1").arg(run.step()));
    return decision::StageResult::ReleaseByClass;
}

TEST_F(OutcomeSequencesTest, StagesRunInOrderSkippingThoseNotBuilt)
{
    decision::DecisionRun run = runOn(acessoRow(123));
    stagesRun.clear();
    // The null stage at 20 is skipped; with every built stage passing, the result is Next.
    EXPECT_EQ(decision::runInOrder(run, {{10, passes}, {20, nullptr}, {30, passes}}), decision::StageResult::Next);
    EXPECT_EQ(stagesRun, (QStringList{QStringLiteral("passes@10"), QStringLiteral("passes@30")}));

    stagesRun.clear();
    // The stage at 10 ends the run, so the stage at 20 never runs.
    EXPECT_EQ(decision::runInOrder(run, {{10, goesToClassRelease}, {20, passes}}),
              decision::StageResult::ReleaseByClass);
    EXPECT_EQ(stagesRun, QStringList{QStringLiteral("class@10")});
}

} // namespace
