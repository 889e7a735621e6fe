#pragma once

#include "handoff/SerialArrivals.h"

#include <QByteArray>
#include <QString>

namespace core {
class Screen;
}

namespace core {
class SerialLine;
}

namespace handoff {

class PinBox;

// The serial Wiegand card reader (MSCommCartao), read as its text arrives. The first six
// digits of a card go to the decision as a PIN. A card's text may arrive over several reads:
// it is complete at its line end, or when a tick of TimerCartao finds that nothing arrived
// since the tick before. A read holding bytes no reader sends is line noise: it is refused and
// logged, with the card it interrupted and whatever follows until a tick finds the port quiet.
class CardReader
{
public:
    CardReader(core::SerialLine &port, PinBox &pinBox, core::Screen &screen);

    // The quiet tick.
    void TimerCartao_Timer();

private:
    void takeRead(const QByteArray &read);
    void decide(const QByteArray &cardText);

    PinBox &m_pinBox;
    core::Screen &m_screen;
    QByteArray m_pending;  // a card text still arriving
    bool m_arrivedSinceTick = false;
    bool m_deciding = false;  // the decision yields; the reader's next text waits on the port
    bool m_inNoise = false;  // a noise burst is under way: logged once, refused until quiet
    SerialArrivals m_arrivals;
};

} // namespace handoff
