/*
 * Writes pendencies, bills, bars with leaves, and medical exams. Each writer walks the population
 * and gives the rows that a member state needs, plus a thin spread of random background rows. One
 * Random with a fixed seed is shared by the four writers in a fixed order. Output is therefore
 * repeatable, but adding a draw or reordering the calls changes every later row.
 */
#include "data/Calendar.h"
#include "data/GymSettings.h"
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <array>

namespace benchdata {

namespace {

using settings::PendencyToleranceDays;

void writePendencies(SqliteFile &db, const Population &population, Random &random)
{
    Statement pendencies = db.inserter("pendência", {"codigo", "tipo", "Data"});
    for (const Member &member : population.members) {
        if (member.state == MemberState::Pendency) {
            // Pendency members get 1 to 3 entries, each older than the tolerance by at least five
            // days (10 to 200 days back with a tolerance of 5).
            for (int count = random.between(1, 3); count > 0; --count)
                pendencies.insert(member.code, "ALUNO",
                                  calendar::date(-random.between(PendencyToleranceDays + 5, 200)));
        } else if (member.state == MemberState::ValidPlan && random.percent(5)) {
            // A few valid-plan members get a pendency still inside the tolerance, 0 to 4 days
            // back, so it is recent but not yet overdue.
            pendencies.insert(member.code, "ALUNO", calendar::date(-random.between(0, PendencyToleranceDays - 1)));
        }
    }
    for (const Person &trainer : population.trainers) {
        // Trainers flagged as owing get a single pendency 20 to 100 days old.
        if (trainer.owes)
            pendencies.insert(trainer.code, "PERSONAL", calendar::date(-random.between(20, 100)));
    }
}

// Monthly bills, paid in the past; only members with an open bill owe one
// that is due for longer than the tolerance.
void writeBills(SqliteFile &db, const Population &population, Random &random)
{
    Statement bills = db.inserter("boletos", {"chave", "pago", "cancelado", "pagonobanco", "baixado", "substituido",
                                              "trocaporpendencia", "tipotitular", "codigotitular", "vctooriginal"});
    int key = 0;
    const auto bill = [&](int code, int paid, int cancelled, int dueDay) {
        // The 60% draw happens only for paid bills, because && skips it otherwise, so unpaid bills
        // consume one draw fewer.
        const int atBank = paid != 0 && random.percent(60) ? 1 : 0;
        bills.insert(++key, paid, cancelled, atBank, 0, 0, 0, "ALUNO", code, calendar::date(dueDay));
    };
    for (const Member &member : population.members) {
        // Members without a plan get no bills at all.
        if (member.planCode == 0)
            continue;
        // Paid bills step back 30 days at a time from firstDue. Example: firstDue -10 with 2
        // months gives dues at -70, then -40.
        const int firstDue = -random.between(0, 25);
        for (int month = random.between(0, 6); month > 0; --month)
            bill(member.code, 1, 0, firstDue - 30 * month);
        // About 2% also get a cancelled, unpaid bill 200 days before firstDue.
        if (random.percent(2))
            bill(member.code, 0, 1, firstDue - 200);
        // Open-bill members owe one unpaid bill due 6 to 90 days ago, always past the tolerance.
        // Some valid-plan members instead have an unpaid bill due 1 to 30 days ahead, which is not
        // yet late.
        if (member.state == MemberState::OpenBill)
            bill(member.code, 0, 0, -random.between(PendencyToleranceDays + 1, 90));
        else if (member.state == MemberState::ValidPlan && random.percent(10))
            bill(member.code, 0, 0, random.between(1, 30));
    }
}

void writeBars(SqliteFile &db, const Population &population, Random &random)
{
    static constexpr std::array Reasons{"INADIMPLÊNCIA", "COMPORTAMENTO INADEQUADO", "ORDEM DA DIRETORIA",
                                        "CADASTRO INCOMPLETO"};
    Statement bars = db.inserter("pessoasbarradas", {"tipo", "código", "motivo", "licenca", "Data"});
    Statement leaves = db.inserter("LogLicenca", {"codaluno", "valido", "data_lic"});
    for (const Member &member : population.members) {
        if (member.state == MemberState::Barred) {
            bars.insert("ALUNO", member.code, random.pick(Reasons), 0, calendar::date(-random.between(1, 300)));
        } else if (member.state == MemberState::DccBarPending) {
            // The date is one day short of the DCC delay: with a delay of 5, that is 4 days back.
            bars.insert("ALUNO", member.code, "BLOQUEADO POR DCC [CARTÃO RECUSADO]", 0,
                        calendar::date(1 - settings::DccBarDelayDays));
        } else if (member.state == MemberState::ValidPlan && random.percent(1)) {
            // A leave bar lifted by a valid leave that runs past today.
            bars.insert("ALUNO", member.code, "LICENÇA MÉDICA", 1, calendar::date(-random.between(1, 30)));
            // The leave is marked valid and lasts 1 to 60 days past today, matching the bar's
            // licenca flag of 1.
            leaves.insert(member.code, 1, calendar::date(random.between(1, 60)));
        } else if (random.percent(1)) {
            // This branch never sees Barred or DCC-pending members, since they matched above.
            // About 1% of everyone else gets an invalid leave 30 to 600 days old, with no bar.
            leaves.insert(member.code, 0, calendar::date(-random.between(30, 600)));
        }
    }
    for (const Person &user : population.users) {
        if (user.barred)
            bars.insert("USUÁRIO", user.code, "DESLIGADO", 0, calendar::date(-random.between(1, 300)));
    }
    for (const Person &trainer : population.trainers) {
        if (trainer.barred)
            bars.insert("PERSONAL", trainer.code, "CONTRATO ENCERRADO", 0, calendar::date(-random.between(1, 300)));
    }
}

void writeMedicalExams(SqliteFile &db, const Population &population, Random &random)
{
    Statement exams = db.inserter("ExameMedico", {"CodAluno", "BloquearAposValidade", "DataValidade"});
    for (const Member &member : population.members) {
        // Expired-exam members have a blocking exam that expired 1 to 100 days ago. Some
        // valid-plan members have a blocking exam still valid for up to a year. Other members in
        // acesso may have a non-blocking exam dated within a year on either side.
        if (member.state == MemberState::ExamExpired)
            exams.insert(member.code, 1, calendar::date(-random.between(1, 100)));
        else if (member.state == MemberState::ValidPlan && random.percent(30))
            exams.insert(member.code, 1, calendar::date(random.between(0, 365)));
        else if (member.inAcesso && random.percent(10))
            exams.insert(member.code, 0, calendar::date(random.between(-365, 365)));
    }
}

} // namespace

void writeDebtsAndBars(GenerationContext &context)
{
    // Each table group has its own seed, so this group's rows do not depend on how many draws the
    // other writers make.
    Random random(4);
    writePendencies(context.database, context.population, random);
    writeBills(context.database, context.population, random);
    writeBars(context.database, context.population, random);
    writeMedicalExams(context.database, context.population, random);
}

} // namespace benchdata
