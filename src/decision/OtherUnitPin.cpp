#include "decision/OtherUnitPin.h"

#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/OtherUnitAdmission.h"

namespace decision {

namespace {

// The decision's release of another unit's member, as the decision's own outcome; the admission
// tells the person when it reached no turnstile.
class OtherUnitPinRelease : public AccessRelease
{
public:
    explicit OtherUnitPinRelease(DecisionRun &run) : m_run(run) {}

    bool LiberaAcesso(const QString &textoLiberacao, bool) override { return m_run.turnstileReached(textoLiberacao); }

private:
    DecisionRun &m_run;
};

} // namespace

bool AcessoOutraUnidadePorSenha(DecisionRun &run, const QString &identification)
{
    if (!core::isDigitsOnly(identification))
        return false;
    const Services &services = run.services();
    const std::optional<OtherUnitMember> member = services.otherUnits.findBySenha(identification);
    if (!member)
        return false;
    OtherUnitPinRelease release(run);
    OtherUnitAdmission({services.screen, services.otherUnits, services.history, release, run.state()}, {})
        .admit(OtherUnitPerson::member(*member));
    return true;
}

} // namespace decision
