#include "turnstiles/passo/PassoStandIn.h"

#include "devices/StandInRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(PassoStandIn, ReleasesAndDenialsGoToTerminalZeroInTheirForm)
{
    const struct
    {
        const char *name;
        bool denial;
        QString text;
        QString sent;
    } cases[] = {
        {"a person's text, upper case without accents", false, QStringLiteral("Joção Ávila     Aluno           "),
         QStringLiteral("SendToTerm 0 [SJOCAO AVILA     ALUNO           ]")},
        {"no text: the two words", false, {}, QStringLiteral("SendToTerm 0 [S     ACESSO         LIBERADO    ]")},
        {"a denial as the decision wrote it", true, QStringLiteral("BARRADO     Ana         "),
         QStringLiteral("SendToTerm 0 [NBARRADO     Ana         ]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        turnstiles::PassoStandIn passo;
        devices_testing::StandInRecord record(passo);
        devices::ReleaseRequest request;
        request.text = c.text;

        // The flag picks deny or release; in both cases the request text becomes the body after
        // the leading letter.
        if (c.denial)
            passo.deny(request);
        else
            passo.release(request);

        EXPECT_EQ(record.lines, QStringList{c.sent});
    }
}

} // namespace
