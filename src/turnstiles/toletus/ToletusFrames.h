#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace turnstiles::toletus {

// A block shorter than this is ignored.
constexpr qsizetype MinBlockBytes = 4;

// The blocks the turnstile's bytes hold, each on its own, and the start of one that may still go
// on. A fingerprint identified is five bytes (53 06 03, then the identifier's two bytes), a typed
// number ends with its CR, and any other block reaches up to the next of the three frame heads
// (53 07 03, 53 06 03, 53 04 03), or the start of one at the end of the bytes at hand, or their
// end; CR and LF between blocks are skipped. A fingerprint or a typed number still short, or the
// start of a head, waits for more, unless the turnstile has gone quiet: then it is a block as it
// stands.
struct Cut
{
    QList<QByteArray> blocks;
    QByteArray rest;
};
Cut cutBlocks(const QByteArray &bytes, bool quiet);

// What a block says, by its first three bytes: 53 07 03 a fingerprint not recognised, 53 06 03
// a fingerprint identified (identifier byte 5 x 256 + byte 4, byte 5 zero in a block of four
// bytes), 53 04 03 nothing; any other block led by "S" is a number typed on the turnstile.
// Anything else, or a block shorter than four bytes, says nothing.
struct Event
{
    enum class Kind { FingerprintNotRecognised, Fingerprint, TypedNumber };

    Kind kind;
    qint32 identifier = 0; // Fingerprint
    QString number;        // TypedNumber: the block's digits and commas
};

std::optional<Event> decodeBlock(const QByteArray &block);

// The block's bytes and one zero byte as hex fields for the trace ("53 6 3 2C 1 0"); in a
// typed number the fields of digits show "**".
QStringList traceFields(const QByteArray &block);

} // namespace turnstiles::toletus
