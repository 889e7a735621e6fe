/*
 * Builds two years of access history plus the last-access table. limitRows first places fixed
 * rows, with their own seed, that push limited members over their limits. writeHistory then adds
 * random rows per past day in proportion to a weekday weight, sorts each day by second and inserts
 * it. Every inserted row is fed to LastAccesses, which writes LogAcesso at the end. The total size
 * follows historyScale, and the limit rows count toward it.
 */
#include "data/Calendar.h"
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

namespace benchdata {

namespace {

constexpr int HistoryDays = 730;
constexpr std::int64_t FullHistoryRows = 2000000;
constexpr const char *MemberAccess = "ACESSO DE ALUNO";
constexpr const char *WorkoutSystem = "SISTEMA DE PRESCRIÇÃO (PRESCRICAO)";

struct HistoryRow
{
    int second = 0;
    std::string_view user;
    int member = 0;  // 0: none
    int trainer = 0; // 0: none
    std::string_view action;
};

struct MemberAction
{
    const char *action;
    int weight;
};

// The weights sum to 100, matching the 1–100 draw in memberAction.
constexpr std::array MemberActions{
    MemberAction{MemberAccess, 70},
    MemberAction{"ACESSO DE ALUNO POR TURMA", 10},
    MemberAction{"ALUNO BARRADO POR MATRÍCULA VENCIDA", 5},
    MemberAction{"ALUNO BARRADO POR PENDÊNCIA", 2},
    MemberAction{"ACESSO DE ALUNO COMO VISITANTE", 2},
    MemberAction{"ACESSO DE ALUNO POR FREEPASS", 1},
    MemberAction{"ACESSO DE ALUNO POR GYMPASS", 2},
    MemberAction{"IMPRESSAO EXERCICIOS ACESSO", 4},
    MemberAction{"FEITO O TREINO A", 2},
    MemberAction{"FEITO O TREINO B", 2},
};

int weekdayWeight(int day)
{
    // Indexed by weekday with Sunday as 0; weekends weigh less than weekdays.
    static constexpr std::array Weights{4, 10, 10, 10, 10, 10, 7}; // Sunday first
    return Weights[static_cast<std::size_t>(calendar::weekday(day))];
}

const char *memberAction(Random &random)
{
    // Example: a draw of 75 leaves 5 after the 70, then goes to -5 on the next entry, so that
    // action is picked.
    int draw = random.between(1, 100);
    for (const MemberAction &entry : MemberActions) {
        draw -= entry.weight;
        if (draw <= 0)
            return entry.action;
    }
    return MemberAccess;
}

HistoryRow randomRow(const Population &population, Random &random)
{
    HistoryRow row;
    // Times run from 06:00:00 to 22:59:59.
    row.second = random.between(6 * 3600, 22 * 3600 + 3599);
    // 3% of rows are staff users, 5% trainers and 92% members.
    const int kind = random.between(1, 100);
    if (kind <= 3) {
        const Person &user = population.users[static_cast<std::size_t>(random.between(0, Population::UserCount - 1))];
        row.user = user.name;
        row.action = "ACESSO";
    } else if (kind <= 8) {
        row.trainer = random.between(1, Population::TrainerCount);
        row.action = "ACESSO DE PERSONAL";
    } else {
        row.member = random.between(1, Population::MemberCount);
        row.action = memberAction(random);
        // Workout and print actions are credited to the workout system user instead of a staff
        // user.
        if (row.action.starts_with("FEITO") || row.action.starts_with("IMPRESSAO"))
            row.user = WorkoutSystem;
    }
    return row;
}

// History rows per day, from HistoryDays days ago to today.
class DayRows
{
public:
    // Day offsets -730..0 map to indexes 0..730.
    std::vector<HistoryRow> &of(int day) { return m_days[static_cast<std::size_t>(day + HistoryDays)]; }

    std::int64_t total() const
    {
        std::int64_t rows = 0;
        for (const std::vector<HistoryRow> &day : m_days)
            rows += static_cast<std::int64_t>(day.size());
        return rows;
    }

private:
    std::vector<std::vector<HistoryRow>> m_days = std::vector<std::vector<HistoryRow>>(HistoryDays + 1);
};

// `count` different days from `firstDay` to yesterday, in order.
std::vector<int> distinctDays(Random &random, int firstDay, int count)
{
    // Needs firstDay < 0 and count ≤ -firstDay; the candidates are firstDay..-1. A partial shuffle
    // leaves a uniform random choice in the first count slots, which are then sorted.
    std::vector<int> days(static_cast<std::size_t>(-firstDay));
    std::iota(days.begin(), days.end(), firstDay);
    for (int i = 0; i < count; ++i) {
        const int other = random.between(i, static_cast<int>(days.size()) - 1);
        std::swap(days[static_cast<std::size_t>(i)], days[static_cast<std::size_t>(other)]);
    }
    days.resize(static_cast<std::size_t>(count));
    std::sort(days.begin(), days.end());
    return days;
}

// Rows that put the limited members over their limits on the benchmark's day,
// whatever the size of the random history; the period's days go to acessos_plano too.
DayRows limitRows(SqliteFile &db, const Population &population)
{
    Random random(7);
    DayRows days;
    Statement planDays = db.inserter("acessos_plano", {"codaluno", "data"});
    for (const Member &member : population.members) {
        const auto access = [&member](int second) { return HistoryRow{second, "", member.code, 0, MemberAccess}; };
        switch (member.state) {
        case MemberState::PeriodLimit:
            // Draws between the limit and three more distinct days since enrolment (limit 3 gives
            // 3 to 6 days). Each day gets one access and an acessos_plano row.
            for (int day : distinctDays(random, member.enrolledOn, member.periodDayLimit + random.between(0, 3))) {
                days.of(day).push_back(access(random.between(6 * 3600, 21 * 3600)));
                planDays.insert(member.code, calendar::date(day));
            }
            break;
        case MemberState::WeeklyLimit:
            // The benchmark's day is a Tuesday: Monday's access uses up a one-day week.
            days.of(-1).push_back(access(random.between(6 * 3600, 21 * 3600)));
            break;
        case MemberState::DailyLimit:
            for (int i = 0; i < Population::dailyAccessLimit(member.planCode); ++i)
                days.of(0).push_back(access(6 * 3600 + i * 1800 + random.between(0, 1799)));
            break;
        default:
            break;
        }
    }
    return days;
}

// The last admitted access of each member and trainer.
class LastAccesses
{
public:
    void note(const HistoryRow &row, int day)
    {
        // Only actions starting with "ACESSO" count as admitted, so barred and workout rows leave
        // the record unchanged.
        if (!row.action.starts_with("ACESSO"))
            return;
        // Later calls overwrite earlier ones. writeHistory feeds rows in date and time order, so
        // the latest admitted access wins.
        if (row.member != 0)
            m_members[row.member] = {day, row.second};
        else if (row.trainer != 0)
            m_trainers[row.trainer] = {day, row.second};
    }

    void write(SqliteFile &db) const
    {
        Statement rows = db.inserter("LogAcesso", {"Codigo", "TipoPessoa", "dataHoraUltAcesso"});
        const auto writeAll = [&rows](const auto &stamps, const char *kind) {
            // Index 0 is skipped because codes start at 1.
            for (std::size_t code = 1; code < stamps.size(); ++code) {
                if (stamps[code])
                    rows.insert(static_cast<int>(code), kind, stamp(*stamps[code]));
            }
        };
        writeAll(m_members, "ALUNO");
        writeAll(m_trainers, "PERSONAL");
    }

private:
    using Moment = std::pair<int, int>; // day, second of the day

    static std::string stamp(const Moment &moment)
    {
        std::string time = calendar::timeOfDay(moment.second);
        // Removing the colons gives "yyyymmddhhmmss", e.g. 10:30:15 becomes "103015" after the
        // date.
        time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
        return calendar::compactDate(moment.first) + time;
    }

    // Sized count + 1 so that a code indexes its slot directly.
    std::vector<std::optional<Moment>> m_members = std::vector<std::optional<Moment>>(Population::MemberCount + 1);
    std::vector<std::optional<Moment>> m_trainers = std::vector<std::optional<Moment>>(Population::TrainerCount + 1);
};

} // namespace

void writeHistory(GenerationContext &context)
{
    Random random(6);
    DayRows days = limitRows(context.database, context.population);

    // The limit rows count towards the history's size; the rest is random.
    const std::int64_t wanted = std::llround(static_cast<double>(FullHistoryRows) * context.historyScale);
    // Clamped at zero when the limit rows alone reach the wanted size.
    const std::int64_t randomRows = std::max<std::int64_t>(0, wanted - days.total());
    std::int64_t totalWeight = 0;
    // Only past days carry weight, so today gets limit rows but no random ones.
    for (int day = -HistoryDays; day < 0; ++day)
        totalWeight += weekdayWeight(day);

    Statement history =
        context.database.inserter("HISTÓRICO", {"usuário", "Aluno", "Personal", "Data", "Hora", "ação"});
    LastAccesses lastAccesses;
    std::int64_t weightSoFar = 0;
    std::int64_t rowsSoFar = 0;
    for (int day = -HistoryDays; day <= 0; ++day) {
        std::vector<HistoryRow> &rows = days.of(day);
        if (day < 0) {
            weightSoFar += weekdayWeight(day);
            // Targets come from the running weight, so integer rounding never loses rows. On the
            // last past day weightSoFar equals totalWeight and the target equals randomRows.
            // Example: 1000 rows with total weight 4900 reaches 2 rows after weight 10.
            const std::int64_t rowsByNow = randomRows * weightSoFar / totalWeight;
            for (; rowsSoFar < rowsByNow; ++rowsSoFar)
                rows.push_back(randomRow(context.population, random));
        }
        // A stable sort keeps limit rows ahead of random rows that share a second.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const HistoryRow &a, const HistoryRow &b) { return a.second < b.second; });
        const std::string date = calendar::date(day);
        for (const HistoryRow &row : rows) {
            history.insert(row.user, row.member ? std::to_string(row.member) : std::string(),
                           row.trainer ? std::to_string(row.trainer) : std::string(), date,
                           calendar::timeOfDay(row.second), row.action);
            lastAccesses.note(row, day);
        }
        // Swapping with an empty vector frees the day's memory once its rows are written.
        std::vector<HistoryRow>().swap(rows);
    }
    lastAccesses.write(context.database);
}

} // namespace benchdata
