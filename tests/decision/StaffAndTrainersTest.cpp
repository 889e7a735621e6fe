/*
 * Tests the staff-user and personal-trainer paths of the access decision. The fixture adds staff
 * user 4 and trainer 8, both on a free timetable, and gives the snapshot the two refusal messages
 * that the expected texts contain. The helpers write bars, pendencies, the trainer's due date and
 * the grace counter for code 8. `decideTrainer` moves the clock past the repeated-access block and
 * clears the recorded events, so each decision is checked alone. Each test compares the ordered
 * calls the fakes record with the expected list.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"

using namespace decision_tests;

namespace {


// The fixture shared by every test below; each test gets a fresh instance, so rows inserted in one
// test do not reach another.
class StaffAndTrainerTest : public DecisionTest
{
protected:
    StaffAndTrainerTest()
    {
        // Staff user 4 has the free-timetable flag set, so the schedule does not refuse unless a
        // test clears it.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Usuário")},
                                             {QStringLiteral("código"), 4},
                                             {QStringLiteral("Nome"), QStringLiteral("Paula Reis")},
                                             {QStringLiteral("senha"), QStringLiteral("444444")},
                                             {QStringLiteral("horáriolivre"), 1}});
        // Trainer 8 is free on the timetable and due far ahead, so only a test that calls
        // `trainerDue` puts the trainer in the expiry or grace rules.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Personal trainer")},
                                             {QStringLiteral("código"), 8},
                                             {QStringLiteral("Nome"), QStringLiteral("Marcos Lima")},
                                             {QStringLiteral("senha"), QStringLiteral("888888")},
                                             {QStringLiteral("horáriolivre"), 1},
                                             {QStringLiteral("datavencimento"), QStringLiteral("2026-12-31")}});
        // Refusal texts are built from these two messages: a pendency shows as "PENDENTE (P6)" and
        // an expired trainer as "MATRÍCULA VENCIDA !" followed by the upper-cased name.
        snapshot.MensagemBarradoPendencia = QStringLiteral("PENDENTE");
        snapshot.MensagemMatriculaVencida = QStringLiteral("MATRÍCULA VENCIDA !");
    }

    // Inserts an unconditional bar; `tipo` is passed as given, because the tests use "usuário" for
    // staff and "PERSONAL" for trainers.
    void bar(const QString &tipo, int codigo, const QString &motivo) const
    {
        db.insert(
            QStringLiteral("pessoasbarradas"),
            {{QStringLiteral("tipo"), tipo}, {QStringLiteral("código"), codigo}, {QStringLiteral("motivo"), motivo}});
    }
    // The pendency is dated `daysAgo` days before Today. With the tolerance of 5 that the settings
    // test asserts, a pendency of 6 days bars, and raising the tolerance to 6 lets it pass.
    void trainerPendency(int daysAgo) const
    {
        db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), 8},
                                                {QStringLiteral("tipo"), QStringLiteral("PERSONAL")},
                                                {QStringLiteral("Data"), core::sqlDate(Today.addDays(-daysAgo))}});
    }
    // Takes a QVariant so that a case can store Null in the counter as well as a number.
    void trainerDue(const QDate &due, const QVariant &acessosAposVenc) const
    {
        core::runQuery(
            QStringLiteral("UPDATE acesso SET datavencimento = ?, \"AcessosApósVencMat\" = ? WHERE \"código\" = 8"),
            {core::sqlDate(due), acessosAposVenc});
    }
    // Returned as a QVariant so that a stored Null and a stored 0 stay distinct when compared with
    // the expected value.
    QVariant trainerGraceCount() const
    {
        return core::queryValue(QStringLiteral("SELECT \"AcessosApósVencMat\" FROM acesso WHERE \"código\" = 8"));
    }
    // A trainer decision a block's length after the previous one.
    void decideTrainer()
    {
        // The 600 seconds cover the 5-minute repeated-access block named in the refusal log, so
        // the previous trainer decision cannot refuse this one.
        core::Clock::advance(600);
        // Cleared before deciding, so `fakes.events` and `fakes.calls` hold only what this
        // decision produced.
        fakes.events.clear();
        decide(QStringLiteral("888888"));
    }
};

// Expected release call for trainer 8, shared by the tests that only need to see that the trainer
// was let in.
const QString TrainerReleased = QStringLiteral("LiberaAcesso|Marcos Lima     PERSONAL        |0");

// For a staff user the history row is written before the log, the opposite of the trainer order
// checked below.
TEST_F(StaffAndTrainerTest, StaffUserReleaseAndBar)
{
    decide(QStringLiteral("444444"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("LiberaAcesso|Paula Reis      USUARIO         |0"),
                                         QStringLiteral("verificaAvisos|Paula Reis|"), QStringLiteral("LblBorda|0"),
                                         QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                                         QStringLiteral("GravaHistorico|Acesso|||Paula Reis"),
                                         QStringLiteral("EnviaLog|Acesso de usuário :Paula Reis")}));
    decide(QStringLiteral("444444")); // staff users have no repeated-access block
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 2);
    // Staff accesses leave no `LogAcesso` row, whereas a trainer release adds one.
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);

    // A bar of type "usuário" on code 4, checked here with the free-timetable flag also cleared.
    bar(QStringLiteral("usuário"), 4, QStringLiteral("conduta"));
    core::runQuery(QStringLiteral("UPDATE acesso SET \"horáriolivre\" = 0 WHERE \"código\" = 4"));
    fakes.events.clear();
    // Decided by the prefixed code rather than the password; the expected events show only the bar
    // refusal.
    decide(QStringLiteral("U00004"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("GravaHistorico|Usuário barrado Incondicionalmente|||Paula Reis"),
                           QStringLiteral("EnviaLog|Usuário barrado Incondicionalmente : Paula Reis"),
                           QStringLiteral("AvisoAcessoNegado|BI              CONDUTA     ")}));
    // The same reason is formatted twice: with a space on the screen and without one in the second
    // turnstile line.
    EXPECT_EQ(screen.mensagem(), QStringLiteral("BI: CONDUTA"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BI:CONDUTA"));
}

TEST_F(StaffAndTrainerTest, StaffUserOutsideThePlanScheduleGetsTheCheckRefusalOnly)
{
    // The free flag is cleared and a timetable is given in the `terça` column; the expected result
    // is a refusal.
    core::runQuery(
        QStringLiteral("UPDATE acesso SET \"horáriolivre\" = 0, \"terça\" = '1400180000000000' WHERE \"código\" = 4"));
    decide(QStringLiteral("444444"));
    // A schedule refusal writes only a log: there is no history row and no `AvisoAcessoNegado`
    // call.
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("EnviaLog|Horário não permitido (Usuário) : Paula Reis")});
    EXPECT_EQ(screen.mensagem(), QStringLiteral("HORÁRIO NÃO PERMITIDO!"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO"));
}

// A trainer release logs before writing history, and the history puts the code 8 in the third
// field while leaving the name field empty.
TEST_F(StaffAndTrainerTest, TrainerReleaseLogsBeforeHistoryWithTheCodeInTheTrainerColumn)
{
    decide(QStringLiteral("P00008"));
    EXPECT_EQ(fakes.events,
              (QStringList{TrainerReleased, QStringLiteral("verificaAvisos|Marcos Lima|"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("EnviaLog|Acesso de personal : Marcos Lima"),
                           QStringLiteral("GravaHistorico|Acesso de Personal||8|")}));
    EXPECT_TRUE(state.PrimeiroAcesso);
    // Exactly one `LogAcesso` row is written, keyed by `TipoPessoa` PERSONAL and code 8.
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("TipoPessoa = 'PERSONAL' AND Codigo = 8")), 1);
}

// Sixty seconds after a release the second decision is refused as a repeated access, even though a
// bar now exists. So the block is tested first, and its log names the code rather than the person.
TEST_F(StaffAndTrainerTest, TrainerRepeatedWithinTheBlockIsRefusedBeforeTheBar)
{
    decide(QStringLiteral("888888"));
    bar(QStringLiteral("PERSONAL"), 8, QStringLiteral("conduta"));
    core::Clock::advance(60);
    fakes.events.clear();
    decide(QStringLiteral("888888"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|AC SEGUIDO              "),
                                         QStringLiteral("EnviaLog|Bloqueado por acesso seguido (5min) : 8")}));

    // After `decideTrainer` has moved the clock by another 600 seconds the block no longer
    // applies, so the bar is reached.
    decideTrainer();
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Personal barrado incondicionalmente||8|"),
                                         QStringLiteral("EnviaLog|Personal barrado Incondicionalmente : Marcos Lima"),
                                         QStringLiteral("AvisoAcessoNegado|BI              CONDUTA     ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BI:CONDUTA"));
}

// With `barrarpessoascompend` at 1 the pendency rules are skipped and the trainer is released. At
// 0, a 6-day pendency exceeds the tolerance of 5 and bars; at a tolerance of 6 it passes.
TEST_F(StaffAndTrainerTest, TrainerPendencyObeysTheBarSettingAndItsTolerance)
{
    trainerPendency(6);
    setSetting(QStringLiteral("barrarpessoascompend"), 1);
    decideTrainer();
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{TrainerReleased});

    setSetting(QStringLiteral("barrarpessoascompend"), 0);
    decideTrainer();
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Personal barrado por pendência||8|"),
                                         QStringLiteral("EnviaLog|Personal barrado por pendência : Marcos Lima"),
                                         QStringLiteral("AvisoAcessoNegado|PENDENTE    P6)         ")}));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("PENDENTE (P6)"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("PENDENTE (P6)"));

    setSetting(QStringLiteral("tempoextrapend"), 6); // exactly the tolerance passes
    decideTrainer();
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{TrainerReleased});
}

// Each case gives a due date, a stored counter and the free-trainer setting, then the expected
// release and counter. For example, due 3 days ago with counter 2 still releases and leaves 3, due
// 4 days ago refuses and keeps 0, and a counter of 5 refuses whatever the date.
TEST_F(StaffAndTrainerTest, TrainerGraceAfterTheDueDate)
{
    // The turnstile notice recorded for an expired trainer, as the fake formats it.
    const QString expired = QStringLiteral("AvisoAcessoNegado|MATRÍCULA VEMarcos Lima ");
    struct Case
    {
        const char *what;
        QDate due;
        QVariant counter;
        bool livre;
        bool released;
        QVariant counterAfter;
    };
    // For a due date of today, and for a free trainer, the counter is left as stored, so the grace
    // counts only accesses made after the due date.
    const QList<Case> cases = {
        {"due yesterday, inside the grace", Today.addDays(-1), 0, false, true, 1},
        {"Null counter counts from zero", Today.addDays(-1), QVariant(), false, true, 1},
        {"last day of the grace", Today.addDays(-3), 2, false, true, 3},
        {"fourth day after the due date", Today.addDays(-4), 0, false, false, 0},
        {"grace accesses used up", Today.addDays(-1), 5, false, false, 5},
        {"free trainers skip the test", Today.addDays(-400), 0, true, true, 0},
        {"due today", Today, 0, false, true, 0},
    };
    // Every case runs on the same fixture: each one rewrites the due date and counter, and
    // `decideTrainer` clears the events, so earlier cases do not leak into the expectations.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        trainerDue(c.due, c.counter);
        // The setting is written for every case, so a free case does not stay in force for the
        // cases after it.
        setSetting(QStringLiteral("acessolivrepersonal"), c.livre ? 1 : 0);
        decideTrainer();
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), c.released ? 1 : 0);
        EXPECT_EQ(trainerGraceCount(), c.counterAfter);
        if (!c.released) {
            EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")), QStringList{expired});
            EXPECT_EQ(screen.mensagem(), QStringLiteral("MATRÍCULA VENCIDA !\r\nMARCOS LIMA"));
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Personal barrado por matrícula vencida||8|")});
        }
    }
}

// The grace counter is raised before the schedule is checked, so it goes from 0 to 1 even though
// the decision then refuses for being outside the timetable.
TEST_F(StaffAndTrainerTest, GraceCountedEvenWhenTheScheduleThenRefuses)
{
    trainerDue(Today.addDays(-1), 0);
    core::runQuery(QStringLiteral("UPDATE acesso SET \"horáriolivre\" = 0 WHERE \"código\" = 8"));
    decideTrainer();
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO FORA DE HORÁRIO!\r\nMARCOS LIMA"));
    EXPECT_EQ(trainerGraceCount(), 1);
}

} // namespace
