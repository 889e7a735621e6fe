#include "turnstiles/tupa/TupaStandIn.h"

#include "devices/StandInRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(TupaStandIn, AnswersThePendingRequestOrReleasesManuallyWithTheDisplayLines)
{
    for (const bool manual : {false, true}) {
        turnstiles::TupaStandIn tupa;
        devices_testing::StandInRecord record(tupa);
        devices::ReleaseRequest request;
        request.displayLines = {QStringLiteral("JOCAO           "), QStringLiteral("ALUNO           ")};
        request.manual = manual;

        tupa.release(request);

        EXPECT_EQ(record.lines, QStringList{(manual ? QStringLiteral("LiberaManual") : QStringLiteral("RespondeSolicitacao"))
                                            + QStringLiteral(" [JOCAO           ][ALUNO           ]")});
    }
}

} // namespace
