#pragma once

#include "fakes/LoopbackPeer.h"

namespace fakes {

// A Toletus biometric turnstile: sends its short binary blocks and its typed numbers, records
// the entry and exit commands, and knows the local port each connection came from.
class ToletusPeer : public LoopbackPeer
{
public:
    using LoopbackPeer::LoopbackPeer;

    // A fingerprint identified: 53 06 03, the identifier's low byte, then its high byte.
    static QByteArray fingerprint(quint16 identifier)
    {
        return QByteArray("\x53\x06\x03", 3) + char(identifier & 0xFF) + char(identifier >> 8);
    }
    static QByteArray notRecognised() { return QByteArray("\x53\x07\x03\x00", 4); }
    // A number typed on the turnstile: "S", the digits, CR.
    static QByteArray typed(const QByteArray &digits) { return 'S' + digits + '\r'; }
};

} // namespace fakes
