/*
 * Builds the benchmark's fixed population from a single seeded Random: member states are dealt
 * from per-ten-thousand shares, shuffled, and each member is then given plan, class, limit or
 * visitor data matching its state. Staff, trainers, outsourced workers and dependants follow, and
 * all of them draw PINs from one PinPool so that no PIN repeats. Every value comes from the same
 * random stream in a fixed order of calls, so moving, adding or removing any draw changes
 * everything generated after it. The static helpers turn plan and class codes into daily limits,
 * hours and timetable columns.
 */
#include "data/Population.h"

#include "data/GymSettings.h"
#include "data/Random.h"

#include <array>
#include <cstdio>
#include <numeric>
#include <utility>

namespace benchdata {

namespace {

constexpr std::array FirstNames{
    "ANA",     "JOÃO",    "MARIA",  "JOSÉ",    "ANTÔNIO", "FRANCISCA", "CARLOS", "PAULO",     "LUCAS", "JÚLIA",
    "GABRIEL", "BEATRIZ", "RAFAEL", "LETÍCIA", "MARCOS",  "FERNANDA",  "PEDRO",  "CONCEIÇÃO", "LUÍS",  "VITÓRIA",
    "MATEUS",  "CAMILA",  "BRUNO",  "LARISSA", "THIAGO",  "PATRÍCIA",  "DIEGO",  "ALINE",     "FÁBIO", "SÔNIA"};
constexpr std::array Surnames{"SILVA",   "SANTOS",   "OLIVEIRA",   "SOUZA",   "RODRIGUES",  "FERREIRA",
                              "ALVES",   "PEREIRA",  "LIMA",       "GOMES",   "COSTA",      "RIBEIRO",
                              "MARTINS", "CARVALHO", "ARAÚJO",     "MELO",    "BARBOSA",    "CARDOSO",
                              "ROCHA",   "DIAS",     "NASCIMENTO", "ANDRADE", "MOREIRA",    "NUNES",
                              "MARQUES", "MACHADO",  "MENDES",     "FREITAS", "CAVALCANTI", "CONCEIÇÃO"};

// Shares of the members, per ten thousand.
constexpr std::array<std::pair<MemberState, int>, 22> StateShares{{
    {MemberState::ValidPlan, 5840},       {MemberState::WithinGrace, 300},
    {MemberState::BeyondGrace, 800},      {MemberState::ManualRelease, 10},
    {MemberState::Barred, 150},           {MemberState::DccBarPending, 40},
    {MemberState::Pendency, 200},         {MemberState::OpenBill, 200},
    {MemberState::PeriodLimit, 150},      {MemberState::WeeklyLimit, 150},
    {MemberState::DailyLimit, 100},       {MemberState::OutsidePlanSchedule, 300},
    {MemberState::ClassInSchedule, 600},  {MemberState::ClassOutsideSchedule, 200},
    {MemberState::Passport, 100},         {MemberState::ExamExpired, 50},
    {MemberState::NeverLock, 50},         {MemberState::FreePass, 150},
    {MemberState::PartnerCheckIn, 50},    {MemberState::Visitor, 300},
    {MemberState::VisitorExhausted, 100}, {MemberState::FormerMember, 160},
}};
// Checked at compile time so that the shares always deal out exactly MemberCount states, which
// generate relies on when it indexes states[code - 1].
static_assert([] {
    int total = 0;
    for (const auto &[state, share] : StateShares)
        total += share;
    return total == 10000;
}());

// Class codes map to these slots by (code - 1) % 6, so classInSlot and classHours must agree on
// this order.
constexpr std::array ClassSlots{"06:00 - 07:00", "07:00 - 08:00", "09:00 - 11:00",
                                "12:00 - 13:00", "18:00 - 19:00", "19:00 - 20:00"};
constexpr int MorningSlot = 2; // holds the benchmark's time of day
constexpr int EveningSlot = 5;
// Plan codes from here to PlanCount carry a daily access limit; giveValidPlan draws only below it,
// so ordinary plans have none.
constexpr int FirstDailyLimitedPlan = 38;

// A class of the given slot, picked among the classes that share it.
int classInSlot(Random &random, int slot)
{
    // With 120 classes over 6 slots there are 20 classes per slot; for example slot 2 with round 3
    // gives code 3 * 6 + 2 + 1 = 21, and classHours(21) maps 20 % 6 = 2 back to the same slot.
    const int rounds = Population::ClassCount / static_cast<int>(ClassSlots.size());
    return random.between(0, rounds - 1) * static_cast<int>(ClassSlots.size()) + slot + 1;
}

std::string personName(Random &random)
{
    return std::string(random.pick(FirstNames)) + ' ' + random.pick(Surnames) + ' ' + random.pick(Surnames);
}

std::string cardNumber(int prefix, int code)
{
    char text[32];
    // The prefix keeps each kind of person apart, and code * 37 stays below the modulus for every
    // count used here, so codes give distinct numbers; prefix 10 and code 3 give "1000000111".
    std::snprintf(text, sizeof text, "%02d%08d", prefix, code * 37 % 99999989);
    return text;
}

// Six-digit PINs, all different, in a reproducible order.
class PinPool
{
public:
    // Holds every six-digit value from 100000 to 999999.
    explicit PinPool(Random &random) : m_random(random), m_pins(900000)
    {
        std::iota(m_pins.begin(), m_pins.end(), 100000);
    }

    // One step of a Fisher-Yates shuffle per call: a random remaining PIN is swapped into slot
    // m_next and handed out, so no PIN is given twice; generate takes 100530 of the 900000.
    std::string take()
    {
        const auto remaining = static_cast<int>(m_pins.size() - m_next);
        std::swap(m_pins[m_next], m_pins[m_next + static_cast<std::size_t>(m_random.between(0, remaining - 1))]);
        return std::to_string(m_pins[m_next++]);
    }

private:
    Random &m_random;
    std::vector<int> m_pins;
    std::size_t m_next = 0;
};

std::vector<MemberState> shuffledStates(Random &random)
{
    std::vector<MemberState> states;
    states.reserve(Population::MemberCount);
    for (const auto &[state, share] : StateShares)
        states.insert(states.end(), static_cast<std::size_t>(Population::MemberCount / 10000 * share), state);
    // Fisher-Yates shuffle, so the states are spread over member codes instead of coming in
    // blocks.
    for (std::size_t i = states.size() - 1; i > 0; --i)
        std::swap(states[i], states[static_cast<std::size_t>(random.between(0, static_cast<int>(i)))]);
    return states;
}

void giveValidPlan(Member &member, Random &random)
{
    member.planDue = random.between(1, 365);
    // Drawn below FirstDailyLimitedPlan, so dailyAccessLimit gives 0 for these plans.
    member.planCode = random.between(1, FirstDailyLimitedPlan - 1);
    member.planHours = random.percent(70) ? PlanHours::Free : PlanHours::Daytime;
    member.enrolledOn = -random.between(1, 300);
    member.accessesAfterExpiry = 0;
}

void giveExpiredPlan(Member &member, Random &random)
{
    giveValidPlan(member, random);
    // Puts the due date at least five days past the grace period and the enrolment 30 to 365 days
    // before that due date, keeping the enrolment earlier than the expiry.
    member.planDue = -random.between(settings::GraceDays + 5, 700);
    member.enrolledOn = *member.planDue - random.between(30, 365);
    member.accessesAfterExpiry = random.between(0, 5);
}

void giveClass(Member &member, Random &random, int slot)
{
    member.classCode = classInSlot(random, slot);
    member.classDue = random.between(10, 200);
    member.enrolledOn = -random.between(1, 120);
}

void shapeMember(Member &member, Random &random)
{
    // Every state starts from the defaults of Member plus the code, PIN, card, name and
    // registration set in generate; each case adds only the fields its outcome depends on.
    switch (member.state) {
    case MemberState::ValidPlan:
        giveValidPlan(member, random);
        if (random.percent(20))
            giveClass(member, random, random.between(0, static_cast<int>(ClassSlots.size()) - 1));
        if (random.percent(5))
            member.facilityDue = random.between(1, 300);
        if (random.percent(10))
            member.weekDayLimit = 3;
        break;
    case MemberState::Barred:
    case MemberState::DccBarPending:
    case MemberState::Pendency:
    case MemberState::OpenBill:
    case MemberState::ExamExpired:
        giveValidPlan(member, random);
        break;
    case MemberState::WithinGrace:
        giveValidPlan(member, random);
        // Between one day and GraceDays - 1 days overdue, so the plan is still inside the grace
        // period.
        member.planDue = -random.between(1, settings::GraceDays - 1);
        break;
    case MemberState::BeyondGrace:
    case MemberState::ManualRelease:
    case MemberState::Passport:
    case MemberState::NeverLock:
    case MemberState::PartnerCheckIn:
        giveExpiredPlan(member, random);
        break;
    case MemberState::PeriodLimit:
        giveValidPlan(member, random);
        // A limit of 4, 8 or 12 days, with enrolment fixed at 25 days ago.
        member.periodDayLimit = 4 * random.between(1, 3);
        member.enrolledOn = -25;
        break;
    case MemberState::WeeklyLimit:
        giveValidPlan(member, random);
        member.weekDayLimit = 1;
        break;
    case MemberState::DailyLimit:
        giveValidPlan(member, random);
        // Plan codes 38 to 40, which dailyAccessLimit turns into 1 to 3 accesses a day.
        member.planCode = random.between(FirstDailyLimitedPlan, Population::PlanCount);
        break;
    case MemberState::OutsidePlanSchedule:
        giveValidPlan(member, random);
        member.planHours = PlanHours::Evening;
        break;
    // Class members get no plan, so planCode stays 0 and only the class and its slot decide
    // access.
    case MemberState::ClassInSchedule:
        giveClass(member, random, MorningSlot);
        break;
    case MemberState::ClassOutsideSchedule:
        giveClass(member, random, EveningSlot);
        break;
    case MemberState::FreePass:
    case MemberState::Visitor:
        member.inAcesso = false;
        member.registeredOn = -random.between(0, 60);
        // At most VisitorQuota - 2 visits used, so at least two remain.
        member.visits = random.between(0, settings::VisitorQuota - 2);
        break;
    case MemberState::VisitorExhausted:
        member.inAcesso = false;
        member.registeredOn = -random.between(30, 300);
        // Overwrites the registration set in generate, as the visitor cases do.
        member.visits = settings::VisitorQuota;
        break;
    case MemberState::FormerMember:
        giveExpiredPlan(member, random);
        member.inAcesso = false;
        break;
    }
}

std::vector<Person> people(int count, Random &random, PinPool &pins, int cardPrefix)
{
    std::vector<Person> result;
    // Codes run from 1 to count; validity, barring and debt start empty or false and are filled in
    // by generate.
    for (int code = 1; code <= count; ++code)
        result.push_back({code, pins.take(), cardNumber(cardPrefix, code), personName(random), {}, false, false});
    return result;
}

} // namespace

int Population::dailyAccessLimit(int planCode)
{
    // Plan 38 allows 1 access a day and plan 40 allows 3; any lower code returns 0, meaning no
    // limit.
    return planCode >= FirstDailyLimitedPlan ? planCode - FirstDailyLimitedPlan + 1 : 0;
}

std::string Population::classHours(int classCode)
{
    return ClassSlots[static_cast<std::size_t>(classCode - 1) % ClassSlots.size()];
}

std::string Population::planTimetable(PlanHours hours, int weekday)
{
    // Weekday 0 gets an empty column.
    if (weekday == 0)
        return {};
    if (hours == PlanHours::Evening)
        return "180022000000000000000000";
    // Free and Daytime plans share the same columns; only Evening differs.
    return weekday == 6 ? "080013000000000000000000" : "060012001400220000000000";
}

std::string Population::classTimetable(int classCode, int weekday)
{
    if (weekday == 0)
        return {};
    const std::string hours = classHours(classCode);
    // Takes the two digits before and after each colon, so "06:00 - 07:00" gives "06000700",
    // padded with 24 zeros to four HHMM pairs.
    return hours.substr(0, 2) + hours.substr(3, 2) + hours.substr(8, 2) + hours.substr(11, 2) + std::string(24, '0');
}

Population Population::generate()
{
    // Fixed stream 1, so each run produces the same population.
    Random random(1);
    PinPool pins(random);
    Population population;

    const std::vector<MemberState> states = shuffledStates(random);
    population.members.reserve(MemberCount);
    for (int code = 1; code <= MemberCount; ++code) {
        Member member;
        member.code = code;
        member.pin = pins.take();
        member.card = cardNumber(10, code);
        member.name = personName(random);
        member.state = states[static_cast<std::size_t>(code - 1)];
        member.registeredOn = -random.between(30, 1500);
        shapeMember(member, random);
        population.members.push_back(std::move(member));
    }

    population.users = people(UserCount, random, pins, 20);
    population.trainers = people(TrainerCount, random, pins, 30);
    population.outsourced = people(OutsourcedCount, random, pins, 40);
    // Users, trainers and workers are adjusted after all three lists exist, so these draws come
    // after every PIN and name.
    for (Person &user : population.users)
        user.barred = random.percent(5);
    for (Person &trainer : population.trainers) {
        trainer.validUntil = random.percent(85) ? random.between(1, 365) : -random.between(10, 300);
        trainer.barred = random.percent(3);
        trainer.owes = random.percent(5);
    }
    for (Person &worker : population.outsourced) {
        if (random.percent(80))
            worker.validUntil = random.percent(85) ? random.between(0, 365) : -random.between(1, 200);
    }

    for (int key = 1; key <= DependantCount; ++key) {
        int holder = random.between(1, MemberCount);
        // Redraws until the holder has a valid plan; ValidPlan holds 58.4% of members, so the loop
        // ends quickly, and one holder may receive several dependants.
        while (population.member(holder).state != MemberState::ValidPlan)
            holder = random.between(1, MemberCount);
        population.dependants.push_back({key, holder, cardNumber(50, key), personName(random)});
    }

    // Twenty more PINs from the pool, assigned to nobody, so they match no one.
    for (int i = 0; i < 20; ++i)
        population.unusedPins.push_back(pins.take());
    return population;
}

} // namespace benchdata
