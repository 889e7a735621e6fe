/*
 * Writes the people tables (members, staff users, trainers, outsourced workers and dependants)
 * along with the shared acesso table. AccessTable prepares one insert and expands an AccessRow
 * into identity columns, due dates, and plan and class timetables for seven days each. Members
 * enter acesso only when inAcesso is set; every user and trainer enters it. The Random seeded with
 * 2 is drawn only by writeMembers.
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

constexpr const char *MemberKind = "ALUNO";
constexpr const char *UserKind = "Usuário";
constexpr const char *TrainerKind = "Personal trainer";

// An absent offset stays absent instead of turning into today's date.
std::optional<std::string> dateOrNull(const std::optional<int> &daysFromToday)
{
    if (!daysFromToday)
        return std::nullopt;
    return calendar::date(*daysFromToday);
}

std::string photo(char kind, int code)
{
    char text[32];
    // Example: 'P' with code 7 gives "P00007.jpg".
    std::snprintf(text, sizeof text, "%c%05d.jpg", kind, code);
    return text;
}

// One acesso row: identity, due dates, limits and the two weekly timetables.
struct AccessRow
{
    const char *kind = MemberKind;
    int code = 0;
    std::string name;
    std::string pin;
    std::string photo;
    std::optional<std::string> notice;
    std::optional<int> planDue;
    std::optional<int> classDue;
    std::optional<int> facilityDue;
    std::optional<int> accessesAfterExpiry;
    int periodDayLimit = 0;
    int weekDayLimit = 0;
    PlanHours planHours = PlanHours::Free;
    int classCode = 0;
};

class AccessTable
{
public:
    explicit AccessTable(SqliteFile &db)
        : m_insert(db.inserter("acesso", {"Tipo",
                                          "código",
                                          "Nome",
                                          "senha",
                                          "foto",
                                          "msgavisos",
                                          "datavencimento",
                                          "datavencimentoturma",
                                          "datavencimentoambiente",
                                          "AcessosApósVencMat",
                                          "nrodiasperiodoplano",
                                          "nrodiassemanaplano",
                                          "horáriolivre",
                                          "Domingo",
                                          "Segunda",
                                          "terça",
                                          "Quarta",
                                          "Quinta",
                                          "Sexta",
                                          "sábado",
                                          "horáriolivreTurma",
                                          "domingoTurma",
                                          "segundaTurma",
                                          "terçaTurma",
                                          "quartaTurma",
                                          "quintaTurma",
                                          "sextaTurma",
                                          "sábadoTurma"}))
    {
    }

    void insert(const AccessRow &row)
    {
        std::array<std::string, 7> plan;
        std::array<std::string, 7> classes;
        for (int weekday = 0; weekday < 7; ++weekday) {
            // The plan timetable is filled for every weekday. Class columns stay empty strings
            // unless a class code is set.
            plan[static_cast<std::size_t>(weekday)] = Population::planTimetable(row.planHours, weekday);
            if (row.classCode != 0)
                classes[static_cast<std::size_t>(weekday)] = Population::classTimetable(row.classCode, weekday);
        }
        // horáriolivre is 1 for free plan hours, and horáriolivreTurma is 1 when there is no
        // class.
        m_insert.insert(row.kind, row.code, row.name, row.pin, row.photo, row.notice, dateOrNull(row.planDue),
                        dateOrNull(row.classDue), dateOrNull(row.facilityDue), row.accessesAfterExpiry,
                        row.periodDayLimit, row.weekDayLimit, row.planHours == PlanHours::Free ? 1 : 0, plan[0],
                        plan[1], plan[2], plan[3], plan[4], plan[5], plan[6], row.classCode == 0 ? 1 : 0, classes[0],
                        classes[1], classes[2], classes[3], classes[4], classes[5], classes[6]);
    }

private:
    Statement m_insert;
};

void writeMembers(SqliteFile &db, const Population &population, Random &random, AccessTable &access)
{
    static constexpr std::array Instructors{"PROF. RICARDO", "PROFª. TATIANE", "PROF. EDUARDO", "PROFª. SIMONE"};
    Statement members =
        db.inserter("alunos", {"Codigo", "Nome", "controle", "senha", "foto", "visitas", "datacad", "PtosAcesso",
                               "apelido", "DataNasc", "milhagem", "vctoPlano", "VctoTurmas", "RespAluno2",
                               "datareavaliacao", "Mail", "ContatoSMS", "NroAcessoAutomaticosAposVenc"});
    for (const Member &member : population.members) {
        const std::string picture = photo('A', member.code);
        // The first word of the name. With no space, find returns npos and the whole name is kept.
        const std::string nickname = member.name.substr(0, member.name.find(' '));
        // Missing visits become 0, and the birth date lies 15 to 70 years back.
        members.insert(member.code, member.name, member.card, member.pin, picture, member.visits.value_or(0),
                       calendar::date(member.registeredOn), random.between(0, 500), nickname,
                       calendar::date(-random.between(15 * 365, 70 * 365)), random.between(0, 2000),
                       dateOrNull(member.planDue), dateOrNull(member.classDue), std::string(random.pick(Instructors)),
                       calendar::date(random.between(-90, 90)),
                       "aluno" + std::to_string(member.code) + "@exemplo.com.br", random.between(0, 1),
                       member.accessesAfterExpiry);
        // Members outside acesso skip the notice draw, which shifts every later random value.
        if (!member.inAcesso)
            continue;
        AccessRow row;
        row.code = member.code;
        row.name = member.name;
        row.pin = member.pin;
        row.photo = picture;
        if (random.percent(5))
            row.notice = "TRAZER ATESTADO MÉDICO";
        row.planDue = member.planDue;
        row.classDue = member.classDue;
        row.facilityDue = member.facilityDue;
        row.accessesAfterExpiry = member.accessesAfterExpiry;
        row.periodDayLimit = member.periodDayLimit;
        row.weekDayLimit = member.weekDayLimit;
        row.planHours = member.planHours;
        row.classCode = member.classCode;
        access.insert(row);
    }
}

void writeStaff(SqliteFile &db, const Population &population, AccessTable &access)
{
    Statement users = db.inserter("Usuário", {"código", "Nome", "controle", "senha"});
    for (const Person &user : population.users) {
        users.insert(user.code, user.name, user.card, user.pin);
        // Aggregate order: kind, code, name, pin and photo. Then no notice, no due dates and no
        // after-expiry count, zero limits, free hours and no class.
        access.insert({UserKind,
                       user.code,
                       user.name,
                       user.pin,
                       photo('U', user.code),
                       {},
                       {},
                       {},
                       {},
                       {},
                       0,
                       0,
                       PlanHours::Free,
                       0});
    }
    Statement trainers = db.inserter("personal", {"codigo", "nome", "controle", "senha"});
    for (const Person &trainer : population.trainers) {
        trainers.insert(trainer.code, trainer.name, trainer.card, trainer.pin);
        // The trainer's validUntil lands in planDue, and accessesAfterExpiry is 0 instead of
        // empty.
        access.insert({TrainerKind,
                       trainer.code,
                       trainer.name,
                       trainer.pin,
                       photo('P', trainer.code),
                       {},
                       trainer.validUntil,
                       {},
                       {},
                       0,
                       0,
                       0,
                       PlanHours::Free,
                       0});
    }
}

void writeOutsourcedAndDependants(SqliteFile &db, const Population &population)
{
    Statement workers = db.inserter("Terceirizados", {"chave", "Nome", "controle", "senha", "Validade"});
    for (const Person &worker : population.outsourced) {
        // A missing validity becomes the text "INDETERMINADO" instead of a date.
        workers.insert(worker.code, worker.name, worker.card, worker.pin,
                       worker.validUntil ? calendar::date(*worker.validUntil) : std::string("INDETERMINADO"));
    }
    Statement dependants = db.inserter("dependentes", {"chave", "codaluno", "nome", "controle"});
    for (const Dependant &dependant : population.dependants)
        dependants.insert(dependant.key, dependant.holderCode, dependant.name, dependant.card);
}

} // namespace

void writePeople(GenerationContext &context)
{
    Random random(2);
    // Made once, so members and staff share one prepared acesso insert.
    AccessTable access(context.database);
    writeMembers(context.database, context.population, random, access);
    writeStaff(context.database, context.population, access);
    writeOutsourcedAndDependants(context.database, context.population);
}

} // namespace benchdata
