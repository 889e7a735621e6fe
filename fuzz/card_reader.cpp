// The card reader's stream: noise is told apart from cards, each cut takes a card and its line
// end off the front, and a card's PIN is empty or the first six of its digits, six long.
#include "FuzzInput.h"
#include "handoff/CardReader.h"

using namespace handoff;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray pending = fuzz::bytes(data, size);
    if (card::isLineNoise(pending))
        return 0;
    while (!pending.isEmpty()) {
        const qsizetype before = pending.size();
        const std::optional<QByteArray> cardText = card::cutCard(pending);
        if (!cardText) {
            fuzz::require(!pending.contains('\r') && !pending.contains('\n'), "a line end always cuts");
            break;
        }
        fuzz::require(cardText->size() + 1 + pending.size() == before, "a cut takes the card and one line end");
        fuzz::require(!cardText->contains('\r') && !cardText->contains('\n'), "a card holds no line end");
        const QString text = QString::fromLatin1(*cardText);
        const QString pin = card::pinOf(text);
        const QString digits = card::digitsOf(text);
        if (digits.isEmpty()) {
            fuzz::require(pin.isEmpty(), "no digit, no PIN");
            continue;
        }
        fuzz::require(pin.size() == 6, "a PIN has six digits");
        fuzz::require(pin.toInt() == digits.left(6).toInt(), "the PIN is the first six digits");
    }
    return 0;
}
