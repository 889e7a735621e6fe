#pragma once

#include <QString>

namespace handoff {

enum class HistoryOutcome {
    Written,    // the row is in "HISTÓRICO"
    Disabled,   // "Desativar reg histórico (SIM/NÃO)" is on
    Repeat,     // the same member with the same action as the last row written
    Failed,     // the database refused the row; an error-log line says why
};

// The one writer of the history table. It remembers the member and action of the last row
// it wrote, to skip an immediate repeat while the Control iD online biometrics is on.
class HistoryRecord
{
public:
    // Appends one row: the action upper-cased and cut to 255 characters, today's date and the
    // time "HH:mm:ss". The settings are read at every call.
    HistoryOutcome GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                  const QString &usuario);

private:
    static bool repeatSuppressionOn();

    QString m_ultimoAlunoHistorico;
    QString m_ultimaAcaoHistorico;
};

// The station's history writer; every outcome the station records goes through it.
HistoryOutcome GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                              const QString &usuario);

} // namespace handoff
