#include "handoff/CardReader.h"

#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

namespace handoff {

namespace {

const QString CardTickName = QStringLiteral("TimerCartao_Timer");

} // namespace

namespace card {

bool isLineNoise(const QByteArray &read)
{
    return std::any_of(read.cbegin(), read.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x7E || (byte < 0x20 && byte != '\r' && byte != '\n');
    });
}

std::optional<QByteArray> cutCard(QByteArray &pending)
{
    const qsizetype cr = pending.indexOf('\r');
    const qsizetype lf = pending.indexOf('\n');
    const qsizetype end = cr < 0 || lf < 0 ? std::max(cr, lf) : std::min(cr, lf);
    if (end < 0)
        return std::nullopt;
    QByteArray card = pending.left(end);
    pending.remove(0, end + 1);
    return card;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString pinOf(const QString &cardText)
{
    const QString firstSix = digitsOf(cardText).left(6);
    if (firstSix.isEmpty())
        return {};
    return QStringLiteral("%1").arg(firstSix.toInt(), 6, 10, QLatin1Char('0'));
}

} // namespace card

CardReader::CardReader(core::SerialLine &port, PinBox &pinBox, core::Screen &screen)
    : m_pinBox(pinBox)
    , m_screen(screen)
    , m_arrivals(
          port, [this](const QByteArray &read) { takeRead(read); }, [this] { return !m_deciding && !m_waiting; })
    , m_portWatch(port, {QStringLiteral("leitor de cartão Wiegand"), core::key::WiegandPort, CardTickName}, screen,
                  {[this] { m_pending.clear(); }, {}})
{
    m_portWatch.start();
}

void CardReader::TimerCartao_Timer()
{
    if (std::exchange(m_arrivedSinceTick, false))
        return;
    // A quiet port ends line noise, and a text the reader sent without a line end.
    m_inNoise = false;
    if (m_pending.isEmpty() || m_deciding || m_waiting)
        return;
    core::trapErrors(CardTickName, [this] { decide(std::exchange(m_pending, {})); });
    m_arrivals.readWaiting();
}

void CardReader::takeRead(const QByteArray &read)
{
    m_arrivedSinceTick = true;
    if (m_inNoise || card::isLineNoise(read)) {
        // Noise takes the card under way with it, and lasts until a tick finds the port quiet.
        if (!std::exchange(m_inNoise, true))
            core::logError(CardTickName, QStringLiteral("Ruído na linha do leitor de cartão: leitura descartada"));
        m_pending.clear();
        return;
    }
    m_pending += read;
    decideCompleteCards();
}

// The card's turn has come: it is decided, then the cards that arrived with it, and the port
// is read again.
void CardReader::decideWaiting()
{
    core::trapErrors(CardTickName, [this] { decideNow(*std::exchange(m_waiting, std::nullopt)); });
    decideCompleteCards();
    m_arrivals.readWaiting();
}

// The cards whose line end has come, in order; those behind a card that waits wait with it.
void CardReader::decideCompleteCards()
{
    core::trapErrors(CardTickName, [&] {
        while (!m_waiting) {
            const std::optional<QByteArray> cardText = card::cutCard(m_pending);
            if (!cardText)
                break;
            if (!cardText->isEmpty()) // the LF of a CR LF pair ends nothing more
                decide(*cardText);
        }
    });
}

void CardReader::decide(const QByteArray &cardText)
{
    if (m_pinBox.deciding()) {
        m_waiting = cardText;
        m_pinBox.inTurn([this] { decideWaiting(); });
        return;
    }
    decideNow(cardText);
}

void CardReader::decideNow(const QByteArray &cardText)
{
    const QScopedValueRollback deciding(m_deciding, true);
    const QString text = QString::fromLatin1(cardText);
    m_screen.setLabel(core::Screen::Label::InfoExtra, maskDigits(text));
    const QString pin = card::pinOf(text);
    m_screen.MostraMensagem(QStringLiteral("Cartao\r\n") + maskDigits(card::digitsOf(text)) + QStringLiteral(" · ")
                            + maskDigits(pin));
    m_pinBox.decideDirect(pin);
}

} // namespace handoff
