#include "turnstiles/tecnibra/TecnibraStandIn.h"

#include "devices/StandInRecord.h"
#include "support/RecordingScreen.h"

#include <gtest/gtest.h>

namespace {

TEST(TecnibraStandIn, SendsTheReleaseLineAndTracesItWhileTheLogIsShown)
{
    const QString line = QStringLiteral("01;02;I;05;     ACESSO     ;    LIBERADO    ;");
    for (const bool logShown : {false, true}) {
        testing_support::RecordingScreen screen;
        screen.logVisible = logShown;
        turnstiles::TecnibraStandIn tecnibra(screen);
        devices_testing::StandInRecord record(tecnibra);

        tecnibra.release({});

        const QByteArray bytes = line.toLatin1() + '\r';
        // The record shows the sent bytes as upper-case hex separated by spaces.
        EXPECT_EQ(record.lines, QStringList{QStringLiteral("send ") + QString::fromLatin1(bytes.toHex(' ').toUpper())});
        EXPECT_EQ(screen.log1, logShown ? QStringList{QStringLiteral("ENVIEI -> ") + line} : QStringList());
    }
}

} // namespace
