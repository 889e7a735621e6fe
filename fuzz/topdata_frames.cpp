// What the Inner's library hands back: a card field (the first byte gives the card digits
// configured, the rest is the field up to its zero) and a ticket. A card is digits without
// leading zeros whose key is at most six digits and whose PIN is six; the masked label shows
// at most the last two digits of each.
#include "FuzzInput.h"
#include "core/TextHelpers.h"
#include "turnstiles/topdata/TopdataFrames.h"

using namespace turnstiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int digits = qint8(data[0]);
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const QByteArray field = input.left(EasyInner::CardFieldSize - 1).split('\0').first();
    const CardRead card = readCard(field, digits);
    if (card.kind == CardRead::Kind::Card) {
        fuzz::require(core::isDigitsOnly(card.number) && !card.number.startsWith(QLatin1Char('0')), "a card number");
        fuzz::require(card.key().size() <= 6 && card.pin().size() == 6, "key and PIN sizes");
        const QString label = sensorLabel(card, true);
        fuzz::require(std::count_if(label.cbegin(), label.cend(), [](QChar c) { return c.isDigit(); }) <= 4,
                      "a masked label shows two digits of each number");
    } else {
        fuzz::require(card.number.isEmpty(), "no number without a card");
    }

    EasyInner::Bilhete bilhete;
    bilhete.tipo = digits;
    bilhete.dia = bilhete.mes = bilhete.hora = bilhete.minuto = int(size);
    bilhete.ano = -digits;
    bilhete.cartao = input;
    fuzz::require(!ticketLine(bilhete).isEmpty(), "a ticket line");
    return 0;
}
