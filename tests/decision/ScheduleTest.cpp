/*
 * Tests the plan and class timetable checks and the minute/text conversions. Each check reads the
 * weekday's timetable from the single acesso row. The timetable is a string of four-digit
 * hour-minute groups, taken as start/end pairs, and a check admits only strictly inside a pair.
 * Every helper sets the fake clock before it builds a run on that row, so the check sees the
 * chosen day and time. A refusal always writes the turnstile message, but it shows a screen
 * message and publishes an event only when asked to speak.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "decision/DecisionFailure.h"
#include "decision/Schedule.h"
#include "decision/TimeOfDay.h"

#include <QFile>

using namespace decision_tests;
using decision::Verifica_se_esta_no_horario_plano;
using decision::Verifica_se_esta_no_horario_turma;

namespace {

// 2026-03-10 is a Tuesday, so the plan check reads the "terça" column and the class check reads
// "terçaTurma".
const QDate Tuesday(2026, 3, 10);

class ScheduleTest : public DecisionTest
{
protected:
    ScheduleTest()
    {
        // Member 123 starts with both free-timetable flags at 0, so only a timetable or an
        // exemption file can admit.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana")},
                                             {QStringLiteral("horáriolivre"), 0},
                                             {QStringLiteral("horáriolivreTurma"), 0}});
    }
    void set(const QString &column, const QVariant &value) const
    {
        // The UPDATE has no WHERE, so it changes every acesso row; the fixture holds only one. The
        // column goes into the quoted identifier and the value is bound.
        core::runQuery(QStringLiteral("UPDATE acesso SET \"%1\" = ?").arg(column), {value});
    }
    bool plan(const QTime &at, bool speak = false)
    {
        setClock(Tuesday, at);
        // The row is fetched again on each call, after the clock is set, so the run sees the
        // latest set() changes.
        decision::DecisionRun run = runOn(acessoRow(123));
        return Verifica_se_esta_no_horario_plano(run, speak);
    }
    bool turma(const QDate &day, const QTime &at, bool speak = false)
    {
        setClock(day, at);
        decision::DecisionRun run = runOn(acessoRow(123));
        return Verifica_se_esta_no_horario_turma(run, speak);
    }
    // Ana's own exemption file: her code padded to five digits, plus ".lib".
    QString exemptionFile() const { return station.PastaLiberacao + QStringLiteral("00123.lib"); }
};

TEST_F(ScheduleTest, PlanPairsAdmitStrictlyInside)
{
    struct Case
    {
        QString day;
        QTime at;
        bool admitted;
    };
    // Worked example: "0800" "1200" is the period 08:00–12:00, so 08:01 and 11:59 admit while
    // 08:00 and 12:00 do not. "080009001000110012001300" holds 08–09, 10–11 and 12–13, so 12:30
    // admits. The four-pair string's 14–15 is never read, so 14:30 is refused.
    const QList<Case> cases = {
        {QStringLiteral("080012000000000000000000"), QTime(8, 0), false},
        {QStringLiteral("080012000000000000000000"), QTime(8, 1), true},
        {QStringLiteral("080012000000000000000000"), QTime(11, 59), true},
        {QStringLiteral("080012000000000000000000"), QTime(12, 0), false},
        {QStringLiteral("08001200"), QTime(13, 0), false}, // the second pair reads 0: the list ended
        {QStringLiteral("080009001000110012001300"), QTime(12, 30), true},
        {QStringLiteral("08000900100011001200130014001500"), QTime(14, 30), false}, // a plan has three pairs
        {QStringLiteral("000012000800180000000000"), QTime(9, 0), false},           // a start of 0 ends the list
        {QStringLiteral("220006000000000000000000"), QTime(23, 0), false},          // no period across midnight
        {QStringLiteral("000112000000000000000000"), QTime(0, 7), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toStdString() + " " + c.at.toString().toStdString());
        set(QStringLiteral("terça"), c.day);
        // Reset before each case, so a "FORA DE HORARIO" left by an earlier refusal cannot make an
        // admitted case pass.
        state.MensagemCatraca.at(1) = QStringLiteral("ALUNO");
        EXPECT_EQ(plan(c.at), c.admitted);
        // An admission leaves slot 1 as it was; a refusal overwrites it.
        EXPECT_EQ(state.MensagemCatraca.at(1),
                  c.admitted ? QStringLiteral("ALUNO") : QStringLiteral("FORA DE HORARIO"));
    }
    EXPECT_TRUE(fakes.events.isEmpty()); // silent checks publish nothing
}

TEST_F(ScheduleTest, ClassFourthPairAndSundayFirstWhateverTheLocale)
{
    set(QStringLiteral("segundaTurma"), QStringLiteral("06000700080009001000110014001500"));
    set(QStringLiteral("domingoTurma"), QString());
    // "06000700080009001000110014001500" gives 06–07, 08–09, 10–11 and 14–15. The class check
    // reads the fourth pair, so 14:30 admits; 2026-03-09 is a Monday.
    EXPECT_TRUE(turma(QDate(2026, 3, 9), QTime(14, 30)));  // Monday reads segundaTurma
    // 2026-03-08 is the Sunday before, and domingoTurma was set empty.
    EXPECT_FALSE(turma(QDate(2026, 3, 8), QTime(14, 30))); // Sunday reads domingoTurma
    // 15:30 lies after the fourth pair's 15:00 end.
    EXPECT_FALSE(turma(QDate(2026, 3, 9), QTime(15, 30)));
}

TEST_F(ScheduleTest, ReadsTheClockOnceForHourAndMinute)
{
    // A clock that moves 90 minutes at each read: any one reading (08:00, 09:30, 11:00) lies
    // inside a period; an hour and a minute taken from two readings (08:30, 09:00, 11:30) do not.
    set(QStringLiteral("terça"), QStringLiteral("075908010929093110591101"));
    // The timetable gives 07:59–08:01, 09:29–09:31 and 10:59–11:01, each only two minutes wide.
    setClock(Tuesday, QTime(8, 0));
    core::Clock::advanceOnEveryRead(90 * 60);
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_TRUE(Verifica_se_esta_no_horario_plano(run, false));
}

TEST_F(ScheduleTest, RefusalsSpeakOnlyWhenAsked)
{
    set(QStringLiteral("terça"), QString());
    // A silent refusal still writes slot 1 but shows and publishes nothing.
    EXPECT_FALSE(plan(QTime(10, 0)));
    EXPECT_TRUE(fakes.events.isEmpty());
    EXPECT_TRUE(screen.messages.isEmpty());
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO"));

    EXPECT_FALSE(plan(QTime(10, 0), true));
    // The screen shows the member's name in upper case under the refusal text.
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ACESSO FORA DE HORÁRIO!\r\nANA"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("EnviaLog|Acesso fora de horário (ALUNO) : Ana")});

    set(QStringLiteral("terçaTurma"), QStringLiteral("0800090000000000"));
    fakes.events.clear();
    // "0800090000000000" allows only 08:00–09:00, so 10:00 is refused with the class check's own
    // texts.
    EXPECT_FALSE(turma(Tuesday, QTime(10, 0), true));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("HORÁRIO NÃO PERMITIDO!"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("EnviaLog|Horário não permitido (ALUNO) : Ana")});
}

TEST_F(ScheduleTest, FreeFlagNullOrSetAdmits)
{
    set(QStringLiteral("terça"), QString());
    set(QStringLiteral("horáriolivre"), QVariant());
    // A null flag admits even with an empty timetable.
    EXPECT_TRUE(plan(QTime(10, 0)));
    set(QStringLiteral("horáriolivre"), 1);
    EXPECT_TRUE(plan(QTime(10, 0)));
}

TEST_F(ScheduleTest, ExemptionFileAdmitsOnceAndOnlyItsOwner)
{
    set(QStringLiteral("terça"), QString());
    // A file named for member 124 does not admit member 123.
    folder.writeFile(QStringLiteral("liberacao/00124.lib"), {});
    EXPECT_FALSE(plan(QTime(10, 0)));
    folder.writeFile(QStringLiteral("liberacao/00123.lib"), {});
    EXPECT_TRUE(plan(QTime(10, 0)));
    // The owner's file is deleted when it admits, so the next plan check refuses again.
    EXPECT_FALSE(QFile::exists(exemptionFile()));
    EXPECT_FALSE(plan(QTime(10, 0)));

    // one file, both checks: the plan check uses it, the class check goes by its timetable
    folder.writeFile(QStringLiteral("liberacao/00123.lib"), {});
    EXPECT_TRUE(plan(QTime(10, 0)));
    EXPECT_FALSE(turma(Tuesday, QTime(10, 0)));
    // The other member's file is never removed.
    EXPECT_TRUE(QFile::exists(station.PastaLiberacao + QStringLiteral("00124.lib")));
}

TEST_F(ScheduleTest, UnreadableGroupDeniesThePlanAndLogsTheClass)
{
    set(QStringLiteral("terça"), QStringLiteral("08:012000"));
    set(QStringLiteral("terçaTurma"), QStringLiteral("0800120008:0"));
    // The first group holds a colon. The plan check refuses with the configuration message and
    // also writes slot 1.
    EXPECT_FALSE(plan(QTime(10, 0), true));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("FALHA NA CONFIGURAÇÃO DO HORÁRIO DO PLANO!"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("FORA DE HORARIO"));

    state.MensagemCatraca.at(1) = QStringLiteral("ALUNO");
    screen.messages.clear();
    // The class check returns false without a screen message or a slot change, and writes one
    // error-log entry.
    EXPECT_FALSE(turma(Tuesday, QTime(10, 0), true)); // even though the first pair would admit
    EXPECT_TRUE(screen.messages.isEmpty());
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("ALUNO"));
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_TRUE(errorLog().first().startsWith(QStringLiteral("(13) ")));
    EXPECT_TRUE(errorLog().first().endsWith(QStringLiteral(":: Verifica_se_esta_no_horario_turma")));
}

TEST(TimeOfDayTest, ConversionsBothWays)
{
    // Worked example: "07:45" is 7×60+45 = 465. "10h15" reads as 615, so the third character is
    // not checked.
    const QList<std::pair<QString, int>> times = {
        {QStringLiteral("07:45"), 465}, {QStringLiteral("23:59"), 1439}, {QStringLiteral("09:30"), 570},
        {QStringLiteral("00:00"), 0},   {QStringLiteral("10h15"), 615},
    };
    for (const auto &[text, minutes] : times) {
        EXPECT_EQ(decision::NroMinutos(text), minutes) << text.toStdString();
        // Only colon forms round-trip, since ConverteEmHoras writes a colon.
        if (text.at(2) == QLatin1Char(':')) {
            EXPECT_EQ(decision::ConverteEmHoras(minutes), text);
        }
    }
    // Nothing is clamped or wrapped: -5 keeps hour "00" with minute "-05", and 1445 gives "24:05".
    EXPECT_EQ(decision::ConverteEmHoras(-5), QStringLiteral("00:-05"));
    EXPECT_EQ(decision::ConverteEmHoras(1445), QStringLiteral("24:05"));
    // A one-digit hour throws DecisionFailure instead of being read.
    EXPECT_THROW(decision::NroMinutos(QStringLiteral("9:30")), decision::DecisionFailure);
    EXPECT_THROW(decision::NroMinutos(QStringLiteral("ab:cd")), decision::DecisionFailure);
}

} // namespace
