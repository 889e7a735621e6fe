#pragma once

#include <optional>
#include <string>
#include <vector>

namespace benchdata {

// What the access decision makes of a member, given the generated data at the
// benchmark's day and time.
enum class MemberState {
    ValidPlan,
    WithinGrace,
    BeyondGrace,
    ManualRelease,
    Barred,
    DccBarPending,
    Pendency,
    OpenBill,
    PeriodLimit,
    WeeklyLimit,
    DailyLimit,
    OutsidePlanSchedule,
    ClassInSchedule,
    ClassOutsideSchedule,
    Passport,
    ExamExpired,
    NeverLock,
    FreePass,
    PartnerCheckIn, // a Gympass check-in of today on record, the plan long expired
    Visitor,
    VisitorExhausted,
    FormerMember,
};

enum class PlanHours { Free, Daytime, Evening };

// Dates are days from the fixed today (negative: in the past).
struct Member
{
    int code = 0;
    std::string pin;
    std::string card;
    std::string name;
    MemberState state = MemberState::ValidPlan;
    bool inAcesso = true;
    std::optional<int> planDue;
    std::optional<int> classDue;
    std::optional<int> facilityDue;
    std::optional<int> accessesAfterExpiry;
    int periodDayLimit = 0;
    int weekDayLimit = 0;
    PlanHours planHours = PlanHours::Free;
    int planCode = 0;  // 0: no plan
    int classCode = 0; // 0: no class
    int enrolledOn = 0;
    int registeredOn = 0;
    std::optional<int> visits;
};

// Staff users, personal trainers and outsourced workers.
struct Person
{
    int code = 0;
    std::string pin;
    std::string card;
    std::string name;
    std::optional<int> validUntil;
    bool barred = false;
    bool owes = false;
};

struct Dependant
{
    int key = 0;
    int holderCode = 0;
    std::string card;
    std::string name;
};

// Everyone in the generated database, decided once from a fixed seed so that
// every table writer sees the same people whatever the history size.
struct Population
{
    static constexpr int MemberCount = 100000;
    static constexpr int UserCount = 60;
    static constexpr int TrainerCount = 150;
    static constexpr int OutsourcedCount = 300;
    static constexpr int DependantCount = 3000;
    static constexpr int PlanCount = 40;
    static constexpr int ClassCount = 120;

    static Population generate();

    // Every tenth member has a workout prescription, with a session still to do.
    static constexpr int PrescriptionEvery = 10;
    static bool hasPrescription(int code) { return code % PrescriptionEvery == 0; }

    // Accesses a day allowed by a plan; 0 means no limit.
    static int dailyAccessLimit(int planCode);
    // The class's time "hh:mm - hh:mm".
    static std::string classHours(int classCode);
    // A plan weekday column: HHMM groups, three pairs at most.
    static std::string planTimetable(PlanHours hours, int weekday);
    // A class weekday column: HHMM groups, four pairs at most.
    static std::string classTimetable(int classCode, int weekday);

    const Member &member(int code) const { return members[static_cast<std::size_t>(code - 1)]; }

    std::vector<Member> members; // members[code - 1]
    std::vector<Person> users;
    std::vector<Person> trainers;
    std::vector<Person> outsourced;
    std::vector<Dependant> dependants;
    std::vector<std::string> unusedPins;
};

} // namespace benchdata
