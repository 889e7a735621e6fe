#include "decision/OtherUnitPin.h"

#include "core/Clock.h"
#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

bool AcessoOutraUnidadePorSenha(DecisionRun &run, const QString &identification)
{
    if (!core::isDigitsOnly(identification))
        return false;
    OtherUnits &otherUnits = run.services().otherUnits;
    const std::optional<OtherUnitMember> member = otherUnits.findBySenha(identification);
    if (!member)
        return false;

    const QString due = member->vcto.toString(QStringLiteral("dd-MM-yyyy"));
    if (!member->vcto.isValid() || core::Clock::today() > member->vcto) {
        run.bigMessage(member->Nome + CrLf + QStringLiteral("ALUNO VENCIDO : ") + due, QStringLiteral("255"));
        return true;
    }
    run.bigMessage(member->Nome + CrLf + due);
    run.yield();
    const qint64 codaluno = wholeNumber(member->codaluno);
    run.state().CodigoPessoaAtual.clear();
    otherUnits.GravaLogIntegracaoAluno(member->id_Sede, codaluno,
                                       QStringLiteral("ACESSO LIB - ") + otherUnits.NomeUnidade());
    QString nome = member->Nome;
    nome.remove(QLatin1Char('\''));
    run.GravaHistorico({QStringLiteral("REG AC ") + codigo5(codaluno) + QLatin1Char(' ') + nome + QStringLiteral(" - ")
                            + member->nome_sede,
                        {},
                        {},
                        {}});
    run.LiberaAcesso({});
    return true;
}

} // namespace decision
