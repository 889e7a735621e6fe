/*
 * Writes the plan and class definitions, the enrolment rows and their event log, make-up classes,
 * appointments, and per-member rules. Daily limits and class hours come from Population, so these
 * tables agree with the acesso rows written elsewhere. One Random seeded with 3 runs through the
 * four writers in order.
 */
#include "data/Calendar.h"
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <array>
#include <cstdio>

namespace benchdata {

namespace {

void writePlansAndClasses(SqliteFile &db, Random &random)
{
    static constexpr std::array WeeklyCounts{0, 2, 3, 5};
    Statement plans = db.inserter("plano", {"CodPlano", "AccMaxDia", "nroAcessosSemana"});
    for (int code = 1; code <= Population::PlanCount; ++code)
        plans.insert(code, Population::dailyAccessLimit(code), random.pick(WeeklyCounts));

    Statement classes = db.inserter("turmas", {"código", "horario", "SetorM"});
    for (int code = 1; code <= Population::ClassCount; ++code)
        classes.insert(code, Population::classHours(code), code % 10 == 0 ? 1 : 0);
}

// Enrolment rows and events, the latest event of a member having the highest key.
void writeEnrolmentEvents(SqliteFile &db, const Population &population, Random &random)
{
    Statement enrolments = db.inserter("matrículas", {"codaluno"});
    Statement events = db.inserter("log_maximo_mat_remat",
                                   {"chave", "codaluno", "geral_tipo", "Geral_Codigo", "geral_nome", "Geral_Vencimento",
                                    "Operacional_Data_evento", "Turma_dia_da_semana", "Turma_horario"});
    int key = 0;
    for (const Member &member : population.members) {
        // A member with both a plan and a class gets two matrículas rows and at least two events.
        if (member.planCode != 0) {
            enrolments.insert(member.code);
            const std::string planName = "PLANO " + std::to_string(member.planCode);
            // Renewals are written oldest first, so keys rise with time. Example: enrolledOn -100
            // with 2 renewals gives events at -830 (due -465), then -465 (due -100), then the
            // current one at -100.
            for (int renewal = random.between(0, 2); renewal > 0; --renewal) {
                const int eventDay = member.enrolledOn - 365 * renewal;
                events.insert(++key, member.code, 1, member.planCode, planName, calendar::date(eventDay + 365),
                              calendar::date(eventDay), nullptr, nullptr);
            }
            // A missing plan due date is written as today, offset 0.
            events.insert(++key, member.code, 1, member.planCode, planName, calendar::date(member.planDue.value_or(0)),
                          calendar::date(member.enrolledOn), nullptr, nullptr);
        }
        if (member.classCode != 0) {
            enrolments.insert(member.code);
            // Class events use geral_tipo 2 and carry a weekday text and the class hours; plan
            // events leave those two columns empty.
            events.insert(++key, member.code, 2, member.classCode, "TURMA " + std::to_string(member.classCode),
                          calendar::date(member.classDue.value_or(0)), calendar::date(member.enrolledOn), "SEG A SAB",
                          Population::classHours(member.classCode));
        }
    }
}

// Make-up classes and appointments, never on the benchmark's day.
void writeBookings(SqliteFile &db, const Population &population, Random &random)
{
    // 80% of bookings fall 1 to 365 days back and the rest 1 to 60 days ahead. Offset 0 is never
    // drawn.
    const auto someOtherDay = [&random] {
        return random.percent(80) ? -random.between(1, 365) : random.between(1, 60);
    };
    Statement makeUps = db.inserter("aulasLinear", {"CODALUNO", "data", "codturma"});
    // The loop counts only draws that hit a member with a class, so the population needs at least
    // one such member or the loop never ends.
    for (int made = 0; made < 5000;) {
        const Member &member = population.member(random.between(1, Population::MemberCount));
        if (member.classCode != 0) {
            makeUps.insert(member.code, calendar::date(someOtherDay()), random.between(1, Population::ClassCount));
            ++made;
        }
    }
    Statement appointments = db.inserter("AGCAgendamentos", {"CODALUNO", "data", "horario"});
    for (int i = 0; i < 10000; ++i) {
        char hour[8];
        std::snprintf(hour, sizeof hour, "%02d:%02d", random.between(6, 21), random.between(0, 3) * 15);
        // Appointments go to any member code, whether or not the member has a class.
        appointments.insert(random.between(1, Population::MemberCount), calendar::date(someOtherDay()), hour);
    }
}

void writeMemberRules(SqliteFile &db, const Population &population, Random &random)
{
    Statement customSchedules = db.inserter("HorarioPersonalizado", {"CODALUNO", "NaoTrancar"});
    Statement services = db.inserter("ValidadeServ", {"DataVal", "tipo", "CodigoPessoa"});
    Statement manualReleases = db.inserter("AcessoApósVcto", {"senha", "Nome", "foto", "nrodoacesso"});
    for (const Member &member : population.members) {
        // Never-lock members get NaoTrancar 1, and a few valid-plan members get an explicit 0.
        if (member.state == MemberState::NeverLock)
            customSchedules.insert(member.code, 1);
        else if (member.state == MemberState::ValidPlan && random.percent(2))
            customSchedules.insert(member.code, 0);
        if (member.inAcesso && random.percent(20))
            services.insert(calendar::date(random.between(-400, 400)), "ALUNO", member.code);
        if (member.state == MemberState::ManualRelease) {
            char picture[24];
            // Same naming as the photos, e.g. code 42 gives "A00042.jpg".
            std::snprintf(picture, sizeof picture, "A%05d.jpg", member.code);
            // The member code, as text, fills the senha column.
            manualReleases.insert(std::to_string(member.code), member.name, picture, random.between(1, 3));
        }
    }
}

} // namespace

void writeEnrolments(GenerationContext &context)
{
    Random random(3);
    writePlansAndClasses(context.database, random);
    writeEnrolmentEvents(context.database, context.population, random);
    writeBookings(context.database, context.population, random);
    writeMemberRules(context.database, context.population, random);
}

} // namespace benchdata
