/*
 * Checks the Toletus frame helpers on bytes written as hex or as text. decodeBlock turns one block
 * into an optional event, cutBlocks splits a received stream into blocks and a waiting remainder,
 * and traceFields renders a block as fields for a trace. The helper described flattens an event
 * into one string, so each row compares a single text and an empty text stands for no event.
 */
#include "turnstiles/toletus/ToletusFrames.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using namespace turnstiles::toletus;

namespace {

using testing_support::bytes;

// An event as text: "nao reconhecida", "biometria 300", "senha 1234", or "" for none.
QString described(const std::optional<Event> &event)
{
    if (!event)
        return {};
    switch (event->kind) {
    case Event::Kind::FingerprintNotRecognised:
        return QStringLiteral("nao reconhecida");
    case Event::Kind::Fingerprint:
        return QStringLiteral("biometria %1").arg(event->identifier);
    case Event::Kind::TypedNumber:
        return QStringLiteral("senha ") + event->number;
    }
    return {};
}

TEST(ToletusFrames, ABlockSaysWhatItsFirstBytesSay)
{
    // The expected identifiers match the two bytes after the 53 06 03 head taken low byte first:
    // 2C 01 as 0x012C = 300, 0A 01 as 0x010A = 266, and the single byte 05 as 5. A typed number
    // keeps only its digits and commas, so "S1,5x9\r" gives "1,59".
    const struct
    {
        const char *name;
        QByteArray block;
        const char *event;
    } cases[] = {
        {"identified, both bytes as two digits", bytes("5306032C01"), "biometria 300"},
        {"identified, not 0x1A", bytes("5306030A01"), "biometria 266"},
        {"identified in four bytes", bytes("53060305"), "biometria 5"},
        {"identified as 0", bytes("5306030000"), "biometria 0"},
        {"not recognised, whatever follows", bytes("530703FFFF"), "nao reconhecida"},
        {"53 04 03 says nothing", bytes("5304033132"), ""},
        {"a typed number", QByteArray("S1234\r"), "senha 1234"},
        {"digits and commas of the frame", QByteArray("S1,5x9\r"), "senha 1,59"},
        {"letters only", QByteArray("SABC\r"), "senha "},
        {"twenty digits", QByteArray("S12345678901234567890\r"), "senha 12345678901234567890"},
        {"non-ASCII bytes",
         QByteArray("S1\xB2\xE9"
                    "2\r"),
         "senha 12"},
        {"shorter than four bytes", QByteArray("S12"), ""},
        {"three bytes of a fingerprint", bytes("530603"), ""},
        {"any other first byte", QByteArray("X1234\r"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(decodeBlock(c.block)), QString::fromUtf8(c.event));
    }
}

// Each block on its own: one that follows another at once is never swallowed by it.
TEST(ToletusFrames, BlocksAreCutByTheirHeadsTheirLengthOrTheirCarriageReturn)
{
    const QByteArray fingerprint = bytes("5306032C01");
    // The cases show that a fingerprint ends after five bytes and a typed number ends at its CR,
    // whose LF is dropped. notRecognised is cut where a fingerprint follows, but it keeps a
    // following "S12\r" inside it.
    const QByteArray notRecognised = bytes("53070300");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QList<QByteArray> blocks;
        QByteArray rest; // what waits, unless the turnstile is quiet
    } cases[] = {
        {"a fingerprint", fingerprint, {fingerprint}, {}},
        {"not recognised, then a fingerprint", notRecognised + fingerprint, {notRecognised, fingerprint}, {}},
        {"a fingerprint, then not recognised", fingerprint + notRecognised, {fingerprint, notRecognised}, {}},
        {"two typed numbers and their CR LF", "S12\r\nS34\r\n", {"S12\r", "S34\r"}, {}},
        {"a typed number, then a fingerprint", "S12\r" + fingerprint, {"S12\r", fingerprint}, {}},
        {"not recognised reaches the end of what came", notRecognised + "S12\r", {notRecognised + "S12\r"}, {}},
        {"bytes of no head", "X1234", {"X1234"}, {}},
        {"a fingerprint short of its last byte", fingerprint.left(4), {}, fingerprint.left(4)},
        {"the start of a head", bytes("5306"), {}, bytes("5306")},
        {"a typed number short of its CR", "S12", {}, "S12"},
        {"a block, then one still coming", notRecognised + fingerprint.left(2), {notRecognised}, fingerprint.left(2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Not quiet, some bytes wait in rest to be joined by the next read: a fingerprint short of
        // its fifth byte, a bare head, or a typed number short of its CR.
        const auto cut = cutBlocks(c.bytes, false);
        EXPECT_EQ(cut.blocks, c.blocks);
        EXPECT_EQ(cut.rest, c.rest);
        // Quiet, what waits is a block as it stands.
        const auto quiet = cutBlocks(c.bytes, true);
        // Quiet, a non-empty rest becomes one last block, so notRecognised plus two fingerprint
        // bytes gives two blocks.
        EXPECT_EQ(quiet.blocks, c.rest.isEmpty() ? c.blocks : c.blocks + QList<QByteArray>{c.rest});
        EXPECT_TRUE(quiet.rest.isEmpty());
    }
}

TEST(ToletusFrames, TraceFieldsEndWithTheZeroByteAndHideTypedDigits)
{
    // Each byte shows as hex without leading zeros, and a "0" field closes the list. In the second
    // frame the digits 1 and 2 show as "**", while "a" shows as 61 and CR as D.
    EXPECT_EQ(traceFields(bytes("5306032C01")), (QStringList{"53", "6", "3", "2C", "1", "0"}));
    EXPECT_EQ(traceFields(QByteArray("S1a2\r")), (QStringList{"53", "**", "61", "**", "D", "0"}));
}

} // namespace
