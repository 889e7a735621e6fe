#include "turnstiles/topdata/TopdataStandIn.h"

#include "devices/StandInRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(TopdataStandIn, ReleasesWithThePersonsTextOrElseTheDisplayLines)
{
    const QString texto32 = QStringLiteral("Joção Ávila     Aluno           ");
    // Runs once with a 32-character text and once with an empty one, so that both branches are
    // covered.
    for (const QString &text : {texto32, QString()}) {
        turnstiles::TopdataStandIn topdata;
        devices_testing::StandInRecord record(topdata);
        devices::ReleaseRequest request;
        request.displayLines = {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")};
        request.text = text;

        topdata.release(request);

        // With no text, the two 16-wide display lines are joined as they stand. The brackets then
        // hold 32 characters, the same width as texto32.
        const QString shown = text.isEmpty() ? QStringLiteral("ACESSO          LIBERADO        ") : texto32;
        EXPECT_EQ(record.lines, QStringList{QStringLiteral("PASSO_LIBERA_GIRO_CATRACA [") + shown + QLatin1Char(']')});
    }
}

} // namespace
