// The SystemTech terminal's stream: every cut moves forward within the stream, a whole frame
// cuts the same alone, a PIN's place lies inside its frame or its bytes between frames, and the
// station's own frames built from any text cut as one whole frame, as its rule makes it.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "turnstiles/systemtech/SystemTechFrames.h"

using namespace turnstiles::systemtech;

namespace {

void requireWholeFrame(const QByteArray &frame)
{
    const Cut cut = cutFrame(frame);
    fuzz::require(cut.kind == Cut::Kind::Frame && cut.length == frame.size(), "a frame cuts whole");
}

void requireSecretInside(const QByteArray &bytes, const Incoming &incoming)
{
    fuzz::require(incoming.secretAt >= 0 && incoming.secretLength >= 0
                      && incoming.secretAt + incoming.secretLength <= bytes.size(),
                  "secret inside the bytes");
    trace(bytes, incoming);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QByteArray stream = input;
    while (!stream.isEmpty()) {
        const Cut cut = cutFrame(stream);
        if (cut.kind == Cut::Kind::Incomplete)
            break;
        fuzz::require(cut.length > 0 && cut.length <= stream.size(), "cut inside the stream");
        const QByteArray taken = stream.left(cut.length);
        if (cut.kind == Cut::Kind::Frame) {
            requireWholeFrame(taken);
            requireSecretInside(taken, interpret(taken));
        } else if (cut.kind == Cut::Kind::Stray) {
            if (const std::optional<Incoming> pin = probe(taken))
                requireSecretInside(taken, *pin);
        }
        stream.remove(0, cut.length);
    }

    const QStringList texts = core::fromWindows1252(input).split(QLatin1Char('\n'));
    const DisplayLines lines{texts.value(0), texts.value(1), texts.value(2), texts.value(3)};
    for (const QByteArray &own : {EnviaLiberacao(lines), EnviaNegacao(lines), CadastraDigital(texts.value(0))}) {
        requireWholeFrame(own);
        fuzz::require(cutFrame(own).reason.isEmpty(), "own frame as its rule makes it");
    }
    return 0;
}
