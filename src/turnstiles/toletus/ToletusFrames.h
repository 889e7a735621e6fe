#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace turnstiles::toletus {

// A block shorter than this is ignored.
constexpr qsizetype MinBlockBytes = 4;

// What a block the turnstile sent says, by its first three bytes: 53 07 03 a fingerprint not
// recognised, 53 06 03 a fingerprint identified (identifier byte 5 x 256 + byte 4, byte 5 zero
// in a block of four bytes), 53 04 03 nothing; a block led by "S" holds numbers typed on the
// turnstile, each "S" frame ended by a CR. Anything else says nothing.
struct Event
{
    enum class Kind { FingerprintNotRecognised, Fingerprint, TypedNumber };

    Kind kind;
    qint32 identifier = 0; // Fingerprint
    QString number;        // TypedNumber: the frame's digits and commas
};

QList<Event> decodeBlock(const QByteArray &block);

// The block's bytes and one zero byte as hex fields for the trace ("53 6 3 2C 1 0"); in a
// block of typed numbers the fields of digits show "**".
QStringList traceFields(const QByteArray &block);

} // namespace turnstiles::toletus
