/*
 * Tests MostraToleranciaCheckin, which reads the two check-in tolerance keys and the "only by
 * booking" flag under [Geral]. It sets the label to "before-after MODE", with SAG when the flag is
 * on and ALL otherwise. Each case writes its keys, calls it once, then reads the keys back through
 * the tolerance helper.
 */
#include "core/settings/CheckinTolerance.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "support/StationFolder.h"

#include <QLabel>
#include <gtest/gtest.h>

using testing_support::StationFolder;

namespace {

// Reads the tolerance key of the given index as the settings store returns it, after
// MostraToleranciaCheckin ran.
QString tolerance(int index)
{
    return core::key::checkinTolerance(index).value();
}

TEST(CheckinTolerance, KeysThatAreNotWholeNumbersBecome15AndTheLabelShowsTheMode)
{
    struct Case
    {
        const char *name;
        QStringList keys; // lines under [Geral]
        QString before, after, label;
    };
    // " 30 " counts as 30 once trimmed. An empty value, "2,5" or "quinze" gives 15, and then both
    // sides show 15 even when only one key was bad. A lower-case "sim" turns the flag on; "NÃO"
    // leaves it off.
    const Case cases[] = {
        {"missing keys", {}, QStringLiteral("15"), QStringLiteral("15"), QStringLiteral("15-15 ALL")},
        {"numbers kept, only booked",
         {QStringLiteral("Tolerancia checkin e agendamento 0=10"),
          QStringLiteral("Tolerancia checkin e agendamento 1= 30 "),
          QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)=sim")},
         QStringLiteral("10"),
         QStringLiteral("30"),
         QStringLiteral("10-30 SAG")},
        {"empty, text and a fraction",
         {QStringLiteral("Tolerancia checkin e agendamento 0="),
          QStringLiteral("Tolerancia checkin e agendamento 1=2,5"),
          QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)=NÃO")},
         QStringLiteral("15"),
         QStringLiteral("15"),
         QStringLiteral("15-15 ALL")},
        {"one of two",
         {QStringLiteral("Tolerancia checkin e agendamento 1=quinze")},
         QStringLiteral("15"),
         QStringLiteral("15"),
         QStringLiteral("15-15 ALL")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder folder;
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.keys);
        QLabel lblCheckin;

        core::MostraToleranciaCheckin(lblCheckin);

        EXPECT_EQ(lblCheckin.text(), c.label);
        EXPECT_EQ(tolerance(0), c.before);
        EXPECT_EQ(tolerance(1), c.after);
    }
}

} // namespace
