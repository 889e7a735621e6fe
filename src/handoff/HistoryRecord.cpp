#include "handoff/HistoryRecord.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/HistoryAppend.h"
#include "core/TextHelpers.h"

namespace handoff {

namespace {
constexpr qsizetype MaxActionLength = 255;
}

bool HistoryRecord::repeatSuppressionOn()
{
    return !core::LeIni(core::GeneralSection, QStringLiteral("IP da catraca Control ID")).isEmpty()
        && core::settingOn(QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)"));
}

HistoryOutcome HistoryRecord::GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                             const QString &usuario)
{
    if (core::settingOn(QStringLiteral("Desativar reg histórico (SIM/NÃO)")))
        return HistoryOutcome::Disabled;

    const QString action = core::upper(acao).left(MaxActionLength);
    const bool numericMember = core::isDigitsOnly(aluno.trimmed());
    if (numericMember && aluno == m_ultimoAlunoHistorico && action == m_ultimaAcaoHistorico
        && repeatSuppressionOn())
        return HistoryOutcome::Repeat;

    try {
        core::HistoryAppend::append({usuario, aluno, personal, core::Clock::now(), action});
    } catch (const core::DatabaseError &error) {
        core::logError(QStringLiteral("GravaHistorico"), error.text());
        return HistoryOutcome::Failed;
    }
    m_ultimoAlunoHistorico = aluno;
    m_ultimaAcaoHistorico = action;
    return HistoryOutcome::Written;
}

HistoryOutcome GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                              const QString &usuario)
{
    static HistoryRecord station;
    return station.GravaHistorico(acao, aluno, personal, usuario);
}

} // namespace handoff
