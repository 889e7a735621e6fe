/*
 * Records, without any network traffic, the steps a release would take on the Control iD
 * terminals, in the order they would happen.
 */
#include "biometrics/controlid/ControlIdStandIn.h"

#include "core/ConfigStore.h"
#include "handoff/ManualRelease.h"

namespace biometrics {

namespace {

const QString AcessoLiberado = QStringLiteral("ACESSO LIBERADO");
const QString ReleaseAction = QStringLiteral("EnviaLiberacaoControlID");

} // namespace

ControlIdStandIn::ControlIdStandIn() : StandIn(QStringLiteral("Control iD"))
{
}

void ControlIdStandIn::release(const devices::ReleaseRequest &request)
{
    // This flag stops everything, including a manual release.
    if (request.semRespostaControlID)
        return;
    if (request.manual) {
        record(ReleaseAction);
        return;
    }
    record(QStringLiteral("answer main ") + (request.text.isEmpty() ? AcessoLiberado : request.text.toUpper()));
    // The second terminal's answer is recorded only when its INI key is not empty.
    if (!core::LeIni(core::GeneralSection, SecondTerminalKey).isEmpty())
        record(QStringLiteral("answer secondary ") + AcessoLiberado);
    if (!core::settingOn(handoff::ManualRelease::ExternalReleaseKey))
        record(ReleaseAction);
}

} // namespace biometrics
