#pragma once

#include "core/StartupServices.h"

#include <QTimer>

// What the start-up asks of the subsystems this station has: it starts their timers.
class StationStartupServices : public core::StartupServices
{
public:
    struct Timers
    {
        QTimer &registro;  // TimerRegistro, the card program's mailbox
        QTimer &cartao;    // TimerCartao, the Wiegand card reader
        QTimer &teclado;   // TimerTeclado, the serial keypad
    };

    explicit StationStartupServices(Timers timers) : m_timers(timers) {}

    void startCardProgramPolling() override { m_timers.registro.start(); }
    void startCardReaderPolling() override { m_timers.cartao.start(); }
    void startKeypadPolling() override { m_timers.teclado.start(); }
    void startPinClearing(int intervalMs) override { m_pinClearingMs = intervalMs; }
    int pinClearingMs() const { return m_pinClearingMs; }

private:
    Timers m_timers;
    int m_pinClearingMs = 0;
};
