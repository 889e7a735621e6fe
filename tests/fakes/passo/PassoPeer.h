#pragma once

#include "fakes/MakerStandInScript.h"

#include <QByteArray>

namespace fakes {

// Scripts the PASSO library's stand-in that the station has loaded.
class PassoPeer : public MakerStandInScript
{
public:
    static QString file() { return QStringLiteral(CA100_STANDIN); }

    PassoPeer() : MakerStandInScript(file()) { reset(); }
    ~PassoPeer() override
    {
        wake();
        reset();
    }

    void reset() { function<void()>("standin_reset")(); }
    // NTerm's answer.
    void terminals(int count) { function<void(int)>("standin_terminals")(count); }
    // The terminal's next ReadFromTerm reads these bytes.
    void pushReading(int terminal, const QByteArray &bytes)
    {
        function<void(int, const char *, int)>("standin_push_reading")(terminal, bytes.constData(), int(bytes.size()));
    }
};

} // namespace fakes
