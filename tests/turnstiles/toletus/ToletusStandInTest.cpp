#include "turnstiles/toletus/ToletusStandIn.h"

#include "core/ConfigStore.h"
#include "devices/StandInRecord.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using handoff::ParityFile;
using handoff_testing::FakeContext;
using handoff_testing::FakeSerialLine;
using handoff_testing::Journal;

namespace {

// The Toletus turnstile released through the release dispatch, which tells it the direction
// from the day's parity file.
class ToletusStandInTest : public ::testing::Test
{
protected:
    ToletusStandInTest()
    {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Comando de entrada toletus biometrica=01 02"),
                         QStringLiteral("Comando de saida toletus biometrica=01 03")});
        dispatch.plug(handoff::DeviceFamily::Toletus, &toletus);
        QObject::connect(&toletus, &devices::Device::statusText, [this](const QString &text) { status = text; });
    }

    testing_support::StationFolder folder;
    Journal journal;
    testing_support::RecordingScreen screen;
    FakeContext context{journal};
    FakeSerialLine turnstile{QStringLiteral("MSComm1"), journal};
    handoff::ReleaseTimers timers;
    handoff::SerialPulse pulse{handoff::SerialTurnstileSettings::read(), {&turnstile, nullptr, nullptr}, timers, context};
    handoff::ReleaseDispatch dispatch{{}, context, screen, timers, pulse};
    turnstiles::ToletusStandIn toletus{context, screen};
    devices_testing::StandInRecord record{toletus};
    QString status;
};

TEST_F(ToletusStandInTest, AlternatesEntryAndExitPerPersonPerDay)
{
    screen.logVisible = true;
    context.codigo = QStringLiteral("A00123");
    const struct
    {
        QDate day;
        QString sent;
        QString status;
        QString stored;
    } steps[] = {
        {QDate(2026, 3, 10), QStringLiteral("send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
        {QDate(2026, 3, 10), QStringLiteral("send 01 03"), QStringLiteral("A00123 - liberou saída"), QString()},
        {QDate(2026, 3, 10), QStringLiteral("send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
        {QDate(2026, 3, 11), QStringLiteral("send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
    };
    // Each step fixes the clock at 10:00 of its day and clears the recorded lines, so a step sees
    // only the command of its own release. On one day the person's key goes from "SIM" after an
    // entry to empty after an exit, so the third release is an entry again. A new day opens a new
    // file with no key, so the fourth release is an entry.
    for (const auto &step : steps) {
        core::Clock::setFixed(QDateTime(step.day, QTime(10, 0)));
        record.lines.clear();
        dispatch.LiberaAcesso({}, false);
        EXPECT_EQ(record.lines, QStringList{step.sent});
        EXPECT_EQ(status, step.status);
        EXPECT_EQ(core::LeIni(ParityFile::Section, QStringLiteral("A00123"), ParityFile(step.day).path()), step.stored);
    }
    // Parity files are named by day as day, month and four-digit year, one file per day used
    // above.
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("paridade_10032026.ini"))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("paridade_11032026.ini"))));
    // With logVisible on, the first release writes its entry command to the log, followed by an
    // empty line.
    EXPECT_EQ(screen.log1.mid(0, 2), (QStringList{QStringLiteral("ENTRADA : 01 02"), QString()}));
}

TEST_F(ToletusStandInTest, AReleaseWithoutAPersonIsTheAvulsoPassage)
{
    context.codigo = QStringLiteral("A00123");
    dispatch.LiberaAcesso({}, false);

    // An empty code is replaced by "AVULSO", which gets its own parity entry, while the earlier
    // entry for A00123 stays in today's file.
    context.codigo.clear();
    dispatch.LiberaAcesso({}, false);

    EXPECT_EQ(context.codigo, QStringLiteral("AVULSO"));
    EXPECT_EQ(status, QStringLiteral("AVULSO - liberou entrada"));
    EXPECT_TRUE(ParityFile::today().isInside(QStringLiteral("AVULSO")));
    EXPECT_TRUE(ParityFile::today().isInside(QStringLiteral("A00123")));
}

} // namespace
