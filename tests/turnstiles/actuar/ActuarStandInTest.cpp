#include "turnstiles/actuar/ActuarStandIn.h"

#include "devices/StandInRecord.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ActuarStandIn, ConnectsToTheConfiguredTurnstileOnEveryRelease)
{
    const struct
    {
        QString port;
        QStringList recorded;
    } cases[] = {
        {QStringLiteral("1001"), {QStringLiteral("connect 10.0.0.7:1001")}},
        {QStringLiteral("70000"), {}},
    };
    // Each case writes a fresh station folder. Port 70000, which is above the largest TCP port of
    // 65535, records no connect, yet the status line still names it.
    for (const auto &c : cases) {
        testing_support::StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]"), turnstiles::ActuarStandIn::AddressKey + QStringLiteral("=10.0.0.7"),
                         turnstiles::ActuarStandIn::PortKey + QLatin1Char('=') + c.port});
        turnstiles::ActuarStandIn actuar;
        devices_testing::StandInRecord record(actuar);
        QStringList status;
        QObject::connect(&actuar, &devices::Device::statusText, [&status](const QString &text) { status.append(text); });

        actuar.release({});

        EXPECT_EQ(record.lines, c.recorded);
        EXPECT_EQ(status, QStringList{QStringLiteral("Solicitando conexão actuar ip {10.0.0.7} porta {%1} 10:00:00 ...")
                                          .arg(c.port)});
    }
}

} // namespace
