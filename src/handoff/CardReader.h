#pragma once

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

// The serial Wiegand card reader (MSCommCartao), polled by TimerCartao. The first six digits
// of a card go to the decision as a PIN. A card's text may arrive over several reads: it is
// complete at its line end, or when a tick finds the port quiet. A read holding bytes no
// reader sends is line noise: it is refused and logged, with the card it interrupted and
// whatever follows until the port is quiet.
class CardReader
{
public:
    CardReader(core::SerialLine &port, PinBox &pinBox, core::Screen &screen);

    void TimerCartao_Timer();

private:
    void decide(const QByteArray &cardText);

    core::SerialLine &m_port;
    PinBox &m_pinBox;
    core::Screen &m_screen;
    QByteArray m_pending;  // a card text still arriving
    bool m_ticking = false;
    bool m_inNoise = false;  // a noise burst is under way: logged once, read until quiet
};

} // namespace handoff
