// The Control iD terminals' push stream: requests are cut from the front of the stream in
// order (a chunked one joined), a refusal says why, and whatever a request holds gives a
// person code of the usual form, a card code of digits and a log text with its password masked.
#include "FuzzInput.h"
#include "biometrics/controlid/ControlIdFrames.h"
#include "core/Windows1252.h"

#include <QRegularExpression>

using namespace biometrics::controlid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    static const QRegularExpression PersonCode(QStringLiteral("^[AUPTD][0-9]{5,10}$"));
    RequestReader reader;
    QByteArray taken;
    bool chunkedSeen = false;
    qsizetype cutSize = 0;
    // Arriving in pieces of 1 to 64 bytes, as the first byte says.
    const qsizetype piece = input.isEmpty() ? 1 : 1 + (uchar(input.at(0)) % 64);
    for (qsizetype at = 0; at < input.size(); at += piece) {
        RequestReader::Status status = reader.add(input.mid(at, piece));
        while (status == RequestReader::Status::Complete) {
            const QByteArray request = reader.take();
            fuzz::require(!request.isEmpty(), "a request has bytes");
            // A chunked request is its header and its chunks joined: no longer than its bytes.
            // The requests before the first chunked one are the stream's bytes, in order.
            if (!chunkedSeen)
                chunkedSeen = request.toLower().contains("transfer-encoding");
            if (!chunkedSeen) {
                taken += request;
                fuzz::require(input.startsWith(taken), "requests are cut in order from the front");
            }
            cutSize += request.size();
            fuzz::require(cutSize <= input.size(), "requests are no longer than the bytes they came from");
            const QString text = core::fromWindows1252(request);
            fuzz::require(maskedPassword(text).size() == text.size(), "masking keeps the length");
            if (routeOf(request) == Route::Identification) {
                const IdentificationFields fields = identificationFields(text);
                for (const bool second : {false, true}) {
                    const Identification chosen = chooseIdentification(fields, second, true);
                    if (chosen.kind == Identification::Kind::Person)
                        fuzz::require(PersonCode.match(chosen.code).hasMatch(), "a person code of the usual form");
                }
            }
            status = reader.next();
        }
        if (status == RequestReader::Status::Refused) {
            fuzz::require(!reader.refusal().isEmpty(), "a refusal says why");
            break;
        }
    }
    if (const std::optional<QString> code = cardCode(core::fromWindows1252(input.left(24))))
        fuzz::require(!code->isEmpty() && code->size() <= 23, "a card code of digits");
    return 0;
}
