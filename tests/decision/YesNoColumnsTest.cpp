/*
 * Checks how the decision reads each yes/no column: a stored 1 or -1 counts as true and 0 as
 * false. Null counts as false unless the column's own rule gives it a meaning. Each `Flag` stores
 * a value through its `store` function and then runs the one stage that reads the column;
 * `readAsTrue` reports whether the stage acted as it would on true. The test suite crosses every
 * flag with every stored value, and each case compares the observed behaviour with the expected
 * one.
 */
#include "EnrolmentFixture.h"

#include "decision/CustomSchedule.h"
#include "decision/FreePass.h"
#include "decision/MedicalExam.h"
#include "decision/MemberBars.h"
#include "decision/PartnerCheckins.h"
#include "decision/Passports.h"
#include "decision/PendenciesAndBills.h"
#include "decision/Schedule.h"
#include "decision/ScheduledCheckin.h"
#include "decision/StaffAndTrainers.h"

#include <iterator>

using namespace decision_tests;
using decision::StageResult;
using testing_support::Row;

namespace {

// Declared ahead because the functions in `Flag` take a reference to this fixture before its class
// is defined.
class YesNoColumnsTest;

// One yes/no column the decision reads: how a value is stored there, and whether the decision
// then acted as on true.
struct Flag
{
    // Printed with the failure message, so that a failing case can be identified.
    const char *name;
    // Writes the value under test, plus whatever rows the stage needs to reach the column.
    std::function<void(YesNoColumnsTest &, const QVariant &)> store;
    // Runs the stage and turns its result, or the calls the fakes recorded, into "acted as on
    // true".
    std::function<bool(YesNoColumnsTest &)> readAsTrue;
    bool nullReadsTrue = false; // where the rule itself gives Null a meaning of its own
};

// The parameter is a pair: the index into `flags()` and the index into `StoredValues`.
class YesNoColumnsTest : public EnrolmentTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
public:
    // Static and public because `INSTANTIATE_TEST_SUITE_P` needs the number of flags before any
    // fixture object exists.
    static const QList<Flag> &flags();

protected:
    // Bars member 123 with the given `licenca`; only a bar that reads as a leave can be lifted by
    // a valid leave.
    void bar(const QVariant &licenca) const
    {
        db.insert(QStringLiteral("pessoasbarradas"), {{QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                                                      {QStringLiteral("código"), 123},
                                                      {QStringLiteral("motivo"), QStringLiteral("licença")},
                                                      {QStringLiteral("licenca"), licenca}});
    }
    // The leave is dated tomorrow, so it covers today.
    void leave(const QVariant &valido) const
    {
        db.insert(QStringLiteral("LogLicenca"), {{QStringLiteral("codaluno"), 123},
                                                 {QStringLiteral("valido"), valido},
                                                 {QStringLiteral("data_lic"), core::sqlDate(Today.addDays(1))}});
    }
    // A pendency 30 days old, which is beyond the tolerance.
    void pendencyOfLastMonth() const
    {
        db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), 123},
                                                {QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                                                {QStringLiteral("Data"), core::sqlDate(Today.addDays(-30))}});
    }
    // Runs a single stage on the member path, without running the whole decision.
    StageResult onMember(decision::StageFunction stage)
    {
        decision::DecisionRun run = memberRun();
        return stage(run);
    }
    // Loads member 123 as the current row but runs the not-found path, so that the stage behaves
    // as it does for a visitor.
    StageResult onVisitor(decision::StageFunction stage)
    {
        state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 123"), {});
        decision::DecisionRun run(services, state);
        run.setPath(decision::DecisionRun::Path::NotFound);
        return stage(run);
    }

    // Kept as a fixture member so that the pointer placed in `services.checkin` stays valid for
    // the whole test.
    BookingAtTen bookings;
};

// Built once, and the order is fixed, because a test's parameter is a position in this list.
const QList<Flag> &YesNoColumnsTest::flags()
{
    static const QList<Flag> all = {
        {"pessoasbarradas.licenca: the leave lifts the bar",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // The bar takes the stored value while the leave is always valid, so the stage goes
             // on to Next only when `licenca` reads true.
             t.bar(v);
             t.leave(1);
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaBloqueiosAluno) == StageResult::Next; }},
        {"LogLicenca.valido: the leave lifts the bar",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // Here the bar is always a leave bar and the leave's `valido` takes the stored value.
             t.bar(1);
             t.leave(v);
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaBloqueiosAluno) == StageResult::Next; }},
        {"ExameMedico.BloquearAposValidade: the expired exam bars",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // The exam expired yesterday, so Ended means the member was barred, which happens
             // only when the blocking flag reads true.
             t.db.insert(QStringLiteral("ExameMedico"),
                         {{QStringLiteral("CodAluno"), 123},
                          {QStringLiteral("BloquearAposValidade"), v},
                          {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(-1))}});
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaExameMedico) == StageResult::Ended; }},
        {"HorarioPersonalizado.NaoTrancar: released",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // In this stage Ended is the release that the flag's name promises.
             t.db.insert(QStringLiteral("HorarioPersonalizado"),
                         {{QStringLiteral("CODALUNO"), 123}, {QStringLiteral("NaoTrancar"), v}});
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaHorarioPersonalizado) == StageResult::Ended; }},
        {"FreePassUso.GymPass: today's Gympass check-in releases",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // `partnersSetUp` turns on the partner checks. The Gympass column takes the stored
             // value and TotalPass stays 0.
             t.partnersSetUp();
             t.passOfToday(v, 0);
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaParceiroGympass) == StageResult::Ended; }},
        {"FreePassUso.GymPass: no free pass of the gym",
         [](YesNoColumnsTest &t, const QVariant &v) { t.passOfToday(v, 0); },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaFreePass) == StageResult::Next; }},
        {"FreePassUso.TotalPass: today's TotalPass check-in releases",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // TotalPass takes the stored value, and Gympass is fixed at 1.
             t.partnersSetUp();
             t.passOfToday(1, v);
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaParceiroTotalPass) == StageResult::Ended; }},
        {"FreePassUso.TotalPass: no Gympass check-in on the member path",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // The same rows as in the previous entry, but the Gympass stage is checked: it must
             // stay Next when TotalPass reads true.
             t.partnersSetUp();
             t.passOfToday(1, v);
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaParceiroGympass) == StageResult::Next; }},
        {"alunos.ContatoSMS: a booking needs a Gympass check-in",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // Updates every row of `alunos`, so the value reaches member 123 whatever other rows
             // the fixture holds.
             core::runQuery(QStringLiteral("UPDATE alunos SET ContatoSMS = ?"), {v});
             t.services.checkin = &t.bookings;
             // Check-ins are switched on so that `VerificaCheckinAgendado` consults the booking
             // fake.
             t.station.CheckinAtivo = true;
         },
         [](YesNoColumnsTest &t) {
             t.onVisitor(decision::VerificaCheckinAgendado);
             // True here means the stage did not release the visitor.
             return t.fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty();
         }},
        {"passaporte_venda_fitness.horáriolivre: usable at any time",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // A passport type with key 1 for the sale below to point to.
             t.db.insert(QStringLiteral("PassaporteFitness"),
                         {{QStringLiteral("chave"), 1}, {QStringLiteral("ChaveTipoAgc"), 0}});
             // The sale is valid for 21 more days and has 7 of its 10 credits left, so the stage's
             // result depends only on `horáriolivre`.
             t.db.insert(QStringLiteral("passaporte_venda_fitness"),
                         {{QStringLiteral("chave"), 1},
                          {QStringLiteral("codaluno"), 123},
                          {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(21))},
                          {QStringLiteral("creditostotal"), 10},
                          {QStringLiteral("creditosusados"), 3},
                          {QStringLiteral("Tipo"), 0},
                          {QStringLiteral("horáriolivre"), v},
                          {QStringLiteral("chave_passaporte"), 1},
                          {QStringLiteral("Descricao"), QStringLiteral("10 aulas")}});
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaPassaportes) == StageResult::Ended; }},
        {"acesso.horáriolivre: the plan timetable is free",
         [](YesNoColumnsTest &t, const QVariant &v) { t.setMember(QStringLiteral("horáriolivre"), v); },
         [](YesNoColumnsTest &t) {
             decision::DecisionRun run = t.memberRun();
             // The timetable check is called directly and its boolean is the reading.
             return decision::Verifica_se_esta_no_horario_plano(run, false);
         },
         true}, // a Null flag: no timetable at all
        {"acesso.horáriolivreTurma: the class timetable is free",
         [](YesNoColumnsTest &t, const QVariant &v) { t.setMember(QStringLiteral("horáriolivreTurma"), v); },
         [](YesNoColumnsTest &t) {
             decision::DecisionRun run = t.memberRun();
             return decision::Verifica_se_esta_no_horario_turma(run, false);
         },
         true},
        {"boletos.pago: the overdue bill is paid",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // The bill fell due 30 days ago, so only a `pago` that reads true keeps the stage at
             // Next.
             t.db.insert(QStringLiteral("boletos"),
                         {{QStringLiteral("pago"), v},
                          {QStringLiteral("tipotitular"), QStringLiteral("ALUNO")},
                          {QStringLiteral("codigotitular"), 123},
                          {QStringLiteral("vctooriginal"), core::sqlDate(Today.addDays(-30))}});
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaPendenciasBoletos) == StageResult::Next; }},
        {"configurações.barrarpessoascompend: pendencies do not bar",
         [](YesNoColumnsTest &t, const QVariant &v) {
             // The pendency is written after the setting; Null reads as true because the pendency
             // rules run only while the setting reads false.
             t.setSetting(QStringLiteral("barrarpessoascompend"), v);
             t.pendencyOfLastMonth();
         },
         [](YesNoColumnsTest &t) { return t.onMember(decision::VerificaPendenciasBoletos) == StageResult::Next; },
         true}, // the pendency rules run only while it reads false
        {"configurações.acessolivrepersonal: trainers skip the expiry",
         [](YesNoColumnsTest &t, const QVariant &v) {
             t.setSetting(QStringLiteral("acessolivrepersonal"), v);
             // Trainer 8 fell due 60 days ago, beyond any grace, so a release happens only when
             // the setting reads true.
             t.db.insert(QStringLiteral("acesso"),
                         {{QStringLiteral("Tipo"), QStringLiteral("Personal trainer")},
                          {QStringLiteral("código"), 8},
                          {QStringLiteral("Nome"), QStringLiteral("Marcos Lima")},
                          {QStringLiteral("horáriolivre"), 1},
                          {QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(-60))}});
         },
         [](YesNoColumnsTest &t) {
             // Runs the whole trainer path on the `acesso` row of code 8 and judges the result by
             // whether a release was recorded.
             decision::DecisionRun run = t.runOn(YesNoColumnsTest::acessoRow(8));
             decision::PathPersonal(run);
             return !t.fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty();
         },
         true}, // the expiry test runs only while it reads false
    };
    return all;
}

// 1 and the -1 of the gym-management program's engine are true, 0 is false, Null is false
// unless the rule says otherwise.
struct Stored
{
    // Printed with a failure message, beside the flag's name.
    const char *name;
    QVariant value;
};

// The stored values; their order gives the second index of the test parameter.
const Stored StoredValues[] = {{"1", 1}, {"minus 1", -1}, {"0", 0}, {"Null", QVariant()}};

TEST_P(YesNoColumnsTest, NullIsFalseAndAnyOtherNumberButZeroIsTrue)
{
    const Flag &flag = flags().at(std::get<0>(GetParam()));
    const Stored &stored = StoredValues[std::get<1>(GetParam())];
    // For example, -1 gives `toInt() == -1`, which is not 0, so the expected reading is true; a
    // Null takes the flag's `nullReadsTrue` instead.
    const bool expected = stored.value.isNull() ? flag.nullReadsTrue : stored.value.toInt() != 0;

    flag.store(*this, stored.value);
    EXPECT_EQ(flag.readAsTrue(*this), expected) << flag.name << ", stored " << stored.name;
}

// With 15 flags and 4 stored values this creates 60 cases.
INSTANTIATE_TEST_SUITE_P(EveryFlagOfTheDecision, YesNoColumnsTest,
                         ::testing::Combine(::testing::Range(0, int(YesNoColumnsTest::flags().size())),
                                            ::testing::Range(0, int(std::size(StoredValues)))));

} // namespace
