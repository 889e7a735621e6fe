#include "turnstiles/henry/HenryStandIn.h"

#include "devices/StandInRecord.h"
#include "support/StationFolder.h"
#include "turnstiles/henry/HenryFrames.h"

#include <gtest/gtest.h>

namespace {

// STX, size, the 35 data bytes, check byte, ETX.
const QByteArray HenryFrame =
    QByteArray("\x02\x23\x00", 3) + QByteArray("08+REON+000+1]30]ACESSO LIBERADO]13") + QByteArray("\x79\x03");

// Formats bytes the way the record is expected to show a send. For example, the bytes aa 0b become
// "send AA 0B".
QString sent(const QByteArray &bytes)
{
    return QStringLiteral("send ") + QString::fromLatin1(bytes.toHex(' ').toUpper());
}

TEST(HenryStandIn, SendsTheConfiguredCommandOrTheBuiltInFrame)
{
    const struct
    {
        QString command;
        QByteArray sent;
    } cases[] = {
        {QStringLiteral("   "), HenryFrame},
        {QString(), HenryFrame},
        {QStringLiteral(" aa 0b "), QByteArray::fromHex("aa0b")},
    };
    for (const auto &c : cases) {
        testing_support::StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]"), turnstiles::HenryStandIn::CommandKey + QLatin1Char('=') + c.command});
        turnstiles::HenryStandIn henry;
        devices_testing::StandInRecord record(henry);

        henry.release({});

        EXPECT_EQ(record.lines, QStringList{sent(c.sent)}) << c.command.toStdString();
    }
    // Three leading bytes, 35 data bytes and two trailing bytes give 40. The frame builder, given
    // an empty request, must match the constant byte for byte.
    EXPECT_EQ(HenryFrame.size(), 40);
    EXPECT_EQ(turnstiles::henry::releaseFrame({}), HenryFrame);
}

} // namespace
