#pragma once

#include "handoff/SerialArrivals.h"
#include "handoff/SerialPortWatch.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {
class Screen;
}

namespace core {
class SerialLine;
}

namespace handoff {

class PinBox;

// What the card reader's bytes say, as plain functions.
namespace card {

// Bytes no reader sends: control characters other than CR and LF, and anything above "~".
bool isLineNoise(const QByteArray &read);
// Cuts the first card off the front of `pending` at its line end (CR or LF), the line end
// dropped; none while no line end has arrived.
std::optional<QByteArray> cutCard(QByteArray &pending);
// The digits "0" to "9" of a card text, in order.
QString digitsOf(const QString &text);
// The PIN of a card text: its first six digits, left-filled with zeros; "" without digits.
QString pinOf(const QString &cardText);

} // namespace card

// The serial Wiegand card reader (MSCommCartao), read as its text arrives. The first six
// digits of a card go to the decision as a PIN. A card's text may arrive over several reads:
// it is complete at its line end, or when a tick of TimerCartao finds that nothing arrived
// since the tick before. A read holding bytes no reader sends is line noise: it is refused and
// logged, with the card it interrupted and whatever follows until a tick finds the port quiet.
// The reader has no denial of its own: a card read while another access holds or waits for the
// station's turn waits in the turn's queue, the reader's next texts on the port, and is decided
// in its turn.
// A reader pulled out takes the card it was sending with it.
class CardReader
{
public:
    CardReader(core::SerialLine &port, PinBox &pinBox, core::Screen &screen);

    // The quiet tick.
    void TimerCartao_Timer();
    // The reader's port, watched from the start for its loss and opened again once it is back.
    SerialPortWatch &portWatch() { return m_portWatch; }

private:
    void takeRead(const QByteArray &read);
    void decideWaiting();
    void decideCompleteCards();
    void decide(const QByteArray &cardText);
    void decideNow(const QByteArray &cardText);

    PinBox &m_pinBox;
    core::Screen &m_screen;
    QByteArray m_pending; // a card text still arriving
    bool m_arrivedSinceTick = false;
    bool m_deciding = false;             // the decision yields; the reader's next text waits on the port
    bool m_inNoise = false;              // a noise burst is under way: logged once, refused until quiet
    std::optional<QByteArray> m_waiting; // a card read during another access, waiting for its turn
    SerialArrivals m_arrivals;
    SerialPortWatch m_portWatch;
};

} // namespace handoff
