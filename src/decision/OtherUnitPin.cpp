#include "decision/OtherUnitPin.h"

#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/OtherUnitAdmission.h"

namespace decision {

namespace {

// The decision's release of another unit's member: the person of the access is none of
// ours, so the release keys no one's parity on the last local person.
class OtherUnitPinRelease : public AccessRelease
{
public:
    explicit OtherUnitPinRelease(DecisionRun &run) : m_run(run) {}

    void LiberaAcesso(const QString &textoLiberacao, bool) override
    {
        m_run.state().CodigoPessoaAtual.clear();
        m_run.LiberaAcesso(textoLiberacao);
    }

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
    OtherUnitAdmission({services.screen, services.otherUnits, services.history, release}, {})
        .admit(OtherUnitPerson::member(*member));
    return true;
}

} // namespace decision
