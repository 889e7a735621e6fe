#pragma once

#include "fakes/LoopbackPeer.h"

#include <optional>

namespace fakes {

// A Henry 8x controller: sends its frames (STX, 16-bit length low byte first, the data, the
// check byte, ETX) and records the station's release and deny frames. The check byte is the XOR
// of the length and data bytes, or, for a controller whose rule is its own, the one it is given;
// such a controller may also send a length of its own.
class HenryPeer : public LoopbackPeer
{
public:
    static QByteArray frame(const QByteArray &data, std::optional<char> ownCheck = std::nullopt,
                            std::optional<quint16> ownLength = std::nullopt)
    {
        const quint16 length = ownLength.value_or(quint16(data.size()));
        QByteArray lengthAndData;
        lengthAndData.append(char(length & 0xFF));
        lengthAndData.append(char(length >> 8));
        lengthAndData += data;
        char check = 0;
        for (const char byte : lengthAndData)
            check = char(check ^ byte);
        return '\x02' + lengthAndData + ownCheck.value_or(check) + '\x03';
    }

    // What the station sends.
    static QByteArray releaseFrame() { return frame("08+REON+000+1]30]ACESSO LIBERADO]13"); }
    static QByteArray denyFrame() { return frame("28+REON+000+30]3]ACESSO NEGADO]"); }
};

} // namespace fakes
