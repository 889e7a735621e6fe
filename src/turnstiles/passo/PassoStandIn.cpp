#include "turnstiles/passo/PassoStandIn.h"

#include "turnstiles/passo/PassoTexts.h"

namespace turnstiles {

PassoStandIn::PassoStandIn() : StandIn(QStringLiteral("Catraca PASSO"))
{
}

void PassoStandIn::release(const devices::ReleaseRequest &request)
{
    sendToTerm(passo::releaseText(request.text));
}

void PassoStandIn::deny(const devices::ReleaseRequest &request)
{
    sendToTerm(passo::denialText(request.text));
}

// Terminal 0: nothing in a release says which terminal read the card.
void PassoStandIn::sendToTerm(const QByteArray &text)
{
    record(QStringLiteral("SendToTerm 0 [%1]").arg(QString::fromLatin1(text)));
}

} // namespace turnstiles
