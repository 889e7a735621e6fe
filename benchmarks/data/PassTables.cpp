/*
 * Writes free passes and partner check-ins into one table, then passport kinds, sales and their
 * uses. Free passes are first collected with background ones and stably sorted by first day, so
 * keys rise with date. One Random seeded with 5 is shared by both writers in order.
 */
#include "data/Calendar.h"
#include "data/GymSettings.h"
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace benchdata {

namespace {

constexpr int PassportKindCount = 8;
// Kinds 7 and 8 map to ChaveTipoAgc 1 and 2; earlier kinds map to 0.
constexpr int FirstScheduledClassKind = 7; // kinds from here on use no credit

struct FreePass
{
    int member = 0;
    int firstDay = 0;
    int lastDay = 0;
    bool partner = false;
    bool totalPass = false;
    int arrival = 0; // second of the day of a partner check-in
    std::string description;
};

// "hh:mm hh:mm": the stay of a partner check-in from its arrival.
std::string stayWindow(int arrival)
{
    // Example: arrival 34200 (09:30) gives start 570 and end 690 minutes, so "09:30 11:30". Ends
    // past midnight are not wrapped.
    const int start = arrival / 60;
    const int end = start + settings::PartnerStayMinutes;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d %02d:%02d", start / 60, start % 60, end / 60, end % 60);
    return text;
}

// Free passes of the gym and partner check-ins, keyed in the order they were written.
void writeFreePasses(SqliteFile &db, const Population &population, Random &random)
{
    static constexpr std::array Descriptions{"AULA EXPERIMENTAL", "SEMANA GRÁTIS", "CONVITE DE ALUNO"};
    std::vector<FreePass> passes;
    for (const Member &member : population.members) {
        if (member.state == MemberState::FreePass) {
            // Free-pass members hold a pass that started 0 to 3 days ago and ends 1 to 7 days
            // ahead.
            passes.push_back(
                {member.code, -random.between(0, 3), random.between(1, 7), false, false, 0, random.pick(Descriptions)});
        } else if (member.state == MemberState::PartnerCheckIn) {
            // Checked in within the last hour: the stay covers the benchmark's ten minutes.
            static_assert(settings::PartnerStayMinutes > 70);
            // The arrival falls between one minute and one hour before the benchmark time.
            passes.push_back(
                {member.code, 0, 0, true, false, calendar::BenchmarkSecondOfDay - random.between(60, 3600), {}});
        }
    }
    // 2000 week-long passes for random members, all ended well before today.
    for (int i = 0; i < 2000; ++i) {
        const int firstDay = -random.between(30, 700);
        passes.push_back({random.between(1, Population::MemberCount), firstDay, firstDay + 7, false, false, 0,
                          random.pick(Descriptions)});
    }
    // 20000 one-day partner check-ins over the past two years; 30% set the TotalPass flag.
    for (int i = 0; i < 20000; ++i) {
        const int day = -random.between(1, 730);
        passes.push_back({random.between(1, Population::MemberCount),
                          day,
                          day,
                          true,
                          random.percent(30),
                          random.between(6 * 3600, 21 * 3600),
                          {}});
    }
    // Stable sorting keeps generation order among passes that share a first day.
    std::stable_sort(passes.begin(), passes.end(),
                     [](const FreePass &a, const FreePass &b) { return a.firstDay < b.firstDay; });

    Statement rows =
        db.inserter("FreePassUso", {"chave", "codaluno", "Data", "DataValidade", "GymPass", "TotalPass", "InfoGymPass",
                                    "RetGymPass", "Usuario", "HorarioValidadeDeAte", "DescrFreePass"});
    int key = 0;
    for (const FreePass &pass : passes) {
        // Partner rows carry a status, a return code and a stay window but no description. Gym
        // passes carry the reception user and a description.
        if (pass.partner) {
            rows.insert(++key, pass.member, calendar::date(pass.firstDay), calendar::date(pass.lastDay), 1,
                        pass.totalPass ? 1 : 0, "CHECK-IN VALIDADO", "200", "CONTROLE DE ACESSO",
                        stayWindow(pass.arrival), nullptr);
        } else {
            rows.insert(++key, pass.member, calendar::date(pass.firstDay), calendar::date(pass.lastDay), 0, 0, nullptr,
                        nullptr, "RECEPÇÃO", "", pass.description);
        }
    }
}

// Passports: the members of that state hold a per-day passport valid today;
// others hold used-up or expired ones.
void writePassports(SqliteFile &db, const Population &population, Random &random)
{
    Statement kinds = db.inserter("PassaporteFitness", {"chave", "ChaveTipoAgc"});
    for (int kind = 1; kind <= PassportKindCount; ++kind)
        kinds.insert(kind, kind >= FirstScheduledClassKind ? kind - FirstScheduledClassKind + 1 : 0);

    Statement sales = db.inserter("passaporte_venda_fitness",
                                  {"chave", "codaluno", "DataValidade", "creditostotal", "creditosusados", "Tipo",
                                   "strDataUltAcesso", "horáriolivre", "Domingo", "Segunda", "terça", "Quarta",
                                   "Quinta", "Sexta", "sábado", "chave_passaporte", "Descricao"});
    Statement uses = db.inserter("UtilizacaoPassaporte", {"ChaveVendaPassaporte", "Data", "Hora"});
    int key = 0;
    const auto sell = [&](int member, int lastValidDay, int credits, int used, int type) {
        std::array<std::string, 7> grid;
        // Every sale gets the daytime timetable for all seven days.
        for (int weekday = 0; weekday < 7; ++weekday)
            grid[static_cast<std::size_t>(weekday)] = Population::planTimetable(PlanHours::Daytime, weekday);
        // The last use is 1 to 20 days before the earlier of the validity end and today. Example:
        // valid until +30 gives -1..-20; expired at -100 gives -101..-120.
        const int lastUse = std::min(lastValidDay, 0) - random.between(1, 20);
        std::optional<std::string> lastUseText;
        // With no uses the last-use text stays empty instead of holding a date.
        if (used > 0)
            lastUseText = calendar::compactDate(lastUse);
        const int kind = random.between(1, FirstScheduledClassKind - 1);
        // Type 0 counts accesses and type 1 counts days.
        const std::string description = "PASSAPORTE " + std::to_string(credits) + (type == 0 ? " ACESSOS" : " DIAS");
        sales.insert(++key, member, calendar::date(lastValidDay), credits, used, type, lastUseText, 1, grid[0], grid[1],
                     grid[2], grid[3], grid[4], grid[5], grid[6], kind, description);
        // Uses are two days apart and end on lastUse, e.g. 3 uses with lastUse -5 fall on -9, -7
        // and -5.
        for (int use = 0; use < used; ++use)
            uses.insert(key, calendar::date(lastUse - (used - 1 - use) * 2),
                        calendar::timeOfDay(random.between(6 * 3600, 21 * 3600)));
    };
    for (const Member &member : population.members) {
        // Passport members hold a 20-credit day passport valid 20 to 60 days ahead; about 2% of
        // others hold an expired one.
        if (member.state == MemberState::Passport)
            sell(member.code, random.between(20, 60), 20, random.between(0, 10), 1);
        else if (random.percent(2))
            sell(member.code, -random.between(1, 500), 10, random.between(0, 10), random.between(0, 1));
    }
}

} // namespace

void writePassesAndPassports(GenerationContext &context)
{
    Random random(5);
    writeFreePasses(context.database, context.population, random);
    writePassports(context.database, context.population, random);
}

} // namespace benchdata
