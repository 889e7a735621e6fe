#pragma once

#include "fakes/LoopbackPeer.h"

namespace fakes {

// A Henry 8x controller: sends its frames (STX, 16-bit length low byte first, the data, the XOR
// of the length and data bytes, ETX) and records the station's release and deny frames.
class HenryPeer : public LoopbackPeer
{
public:
    static QByteArray frame(const QByteArray &data)
    {
        QByteArray lengthAndData;
        lengthAndData.append(char(data.size() & 0xFF));
        lengthAndData.append(char(data.size() >> 8));
        lengthAndData += data;
        char check = 0;
        for (const char byte : lengthAndData)
            check = char(check ^ byte);
        return '\x02' + lengthAndData + check + '\x03';
    }

    // What the station sends.
    static QByteArray releaseFrame() { return frame("08+REON+000+1]30]ACESSO LIBERADO]13"); }
    static QByteArray denyFrame() { return frame("28+REON+000+30]3]ACESSO NEGADO]"); }
};

} // namespace fakes
