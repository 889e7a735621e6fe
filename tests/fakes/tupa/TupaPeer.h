#pragma once

#include "fakes/MakerStandInScript.h"

namespace fakes {

// Scripts the Tupã component's stand-in that the station has loaded, and raises its events.
class TupaPeer : public MakerStandInScript
{
public:
    static QString file() { return QStringLiteral(COMUNICADOR_STANDIN); }

    TupaPeer() : MakerStandInScript(file()) { reset(); }
    ~TupaPeer() override
    {
        wake();
        reset();
    }

    void reset() { function<void()>("standin_reset")(); }
    // OnSolicitarAcesso with the number, from the component's own thread.
    void request(const QByteArray &numeroCracha)
    {
        function<void(const char *)>("standin_request")(numeroCracha.constData());
    }
    void disconnect() { function<void()>("standin_disconnect")(); }
    void exception(const char *classe, const char *mensagem)
    {
        function<void(const char *, const char *)>("standin_exception")(classe, mensagem);
    }
    void status() { function<void()>("standin_status")(); }
};

} // namespace fakes
