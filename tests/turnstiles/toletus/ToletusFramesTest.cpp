#include "turnstiles/toletus/ToletusFrames.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

using namespace turnstiles::toletus;

namespace {

using testing_support::bytes;

// One event as text: "nao reconhecida", "biometria 300", "senha 1234".
QStringList described(const QList<Event> &events)
{
    QStringList lines;
    for (const Event &event : events) {
        switch (event.kind) {
        case Event::Kind::FingerprintNotRecognised:
            lines << QStringLiteral("nao reconhecida");
            break;
        case Event::Kind::Fingerprint:
            lines << QStringLiteral("biometria %1").arg(event.identifier);
            break;
        case Event::Kind::TypedNumber:
            lines << QStringLiteral("senha ") + event.number;
            break;
        }
    }
    return lines;
}

TEST(ToletusFrames, ABlockSaysWhatItsFirstBytesSay)
{
    const struct
    {
        const char *name;
        QByteArray block;
        QStringList events;
    } cases[] = {
        {"identified, both bytes as two digits", bytes("5306032C01"), {"biometria 300"}},
        {"identified, not 0x1A", bytes("5306030A01"), {"biometria 266"}},
        {"identified in four bytes", bytes("53060305"), {"biometria 5"}},
        {"identified as 0", bytes("5306030000"), {"biometria 0"}},
        {"not recognised, whatever follows", bytes("530703FFFF"), {"nao reconhecida"}},
        {"53 04 03 says nothing", bytes("5304033132"), {}},
        {"a typed number", QByteArray("S1234\r"), {"senha 1234"}},
        {"two typed numbers in one block", QByteArray("S12\rS34\r"), {"senha 12", "senha 34"}},
        {"typed numbers with CR LF", QByteArray("S12\r\nS34\r\n"), {"senha 12", "senha 34"}},
        {"digits and commas of the frame", QByteArray("S1,5x9\r"), {"senha 1,59"}},
        {"letters only", QByteArray("SABC\r"), {"senha "}},
        {"twenty digits", QByteArray("S12345678901234567890\r"), {"senha 12345678901234567890"}},
        {"non-ASCII bytes",
         QByteArray("S1\xB2\xE9"
                    "2\r"),
         {"senha 12"}},
        {"shorter than four bytes", QByteArray("S12"), {}},
        {"three bytes of a fingerprint", bytes("530603"), {}},
        {"any other first byte", QByteArray("X1234\r"), {}},
        {"a binary frame after a typed one is not a number", QByteArray("S12\r") + bytes("530403"), {"senha 12"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(decodeBlock(c.block)), c.events);
    }
}

TEST(ToletusFrames, TraceFieldsEndWithTheZeroByteAndHideTypedDigits)
{
    EXPECT_EQ(traceFields(bytes("5306032C01")), (QStringList{"53", "6", "3", "2C", "1", "0"}));
    EXPECT_EQ(traceFields(QByteArray("S1a2\r")), (QStringList{"53", "**", "61", "**", "D", "0"}));
}

} // namespace
