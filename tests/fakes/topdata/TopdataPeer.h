#pragma once

#include "fakes/MakerStandInScript.h"

#include <QByteArray>

namespace fakes {

// Scripts the Inner library's stand-in that the station has loaded: the same file, so the
// same library and the same simulated Inner.
class TopdataPeer : public MakerStandInScript
{
public:
    static QString file() { return QStringLiteral(EASYINNER_STANDIN); }
    static QString fileWithoutPing() { return QStringLiteral(EASYINNER_STANDIN_INCOMPLETE); }

    TopdataPeer() : MakerStandInScript(file()) { reset(); }
    ~TopdataPeer() override
    {
        wake();
        reset();
    }

    void reset() { function<void()>("standin_reset")(); }
    void scriptTimes(const char *function, int result, int times)
    {
        for (int i = 0; i < times; ++i)
            script(function, result);
    }
    // Every call that reaches the Inner answers 1.
    void drop(bool dropped) { function<void(int)>("standin_drop")(dropped); }
    // The next ReceberDadosOnLine reads this event.
    void pushOnline(int origem, int complemento, const QByteArray &cartao = {})
    {
        function<void(int, int, const char *)>("standin_push_online")(origem, complemento, cartao.constData());
    }
    // The firmware answer; a biometric reply stays pending `pending` times (below 0: always).
    void firmware(int modelo, int ultimoValor, int pending = 0)
    {
        function<void(int, int, int)>("standin_firmware")(modelo, ultimoValor, pending);
    }
    void pushTicket(int tipo, int dia, int mes, int ano, int hora, int minuto, const QByteArray &cartao)
    {
        function<void(int, int, int, int, int, int, const char *)>("standin_push_ticket")(tipo, dia, mes, ano, hora,
                                                                                          minuto, cartao.constData());
    }
};

} // namespace fakes
