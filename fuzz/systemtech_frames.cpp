// The SystemTech terminal's stream: every cut moves forward within the stream, a whole frame
// cuts the same alone, a PIN's place lies inside its frame, and the station's own frames
// built from any text cut as one whole frame.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "turnstiles/systemtech/SystemTechFrames.h"

using namespace turnstiles::systemtech;

namespace {

void requireWholeFrame(const QByteArray &frame)
{
    const Cut cut = cutFrame(frame);
    fuzz::require(cut.kind == Cut::Kind::Frame && cut.length == frame.size(), "own frame cuts whole");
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
        if (cut.kind == Cut::Kind::Frame) {
            const QByteArray frame = stream.left(cut.length);
            requireWholeFrame(frame);
            const Incoming incoming = interpret(frame);
            fuzz::require(incoming.secretAt >= 0 && incoming.secretLength >= 0
                              && incoming.secretAt + incoming.secretLength <= frame.size(),
                          "secret inside the frame");
            trace(frame, incoming);
        }
        stream.remove(0, cut.length);
    }

    const QStringList texts = core::fromWindows1252(input).split(QLatin1Char('\n'));
    const DisplayLines lines{texts.value(0), texts.value(1), texts.value(2), texts.value(3)};
    requireWholeFrame(EnviaLiberacao(lines));
    requireWholeFrame(EnviaNegacao(lines));
    requireWholeFrame(CadastraDigital(texts.value(0)));
    return 0;
}
