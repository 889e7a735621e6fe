#pragma once

#include <QString>

namespace decision {

// SituacaoMatricula codes.
namespace Situacao {
inline const QString SemVencimento = QStringLiteral("1");
inline const QString Valida = QStringLiteral("2");
inline const QString VencidaAposCarencia = QStringLiteral("3");
inline const QString VencidaNaCarencia = QStringLiteral("4");
} // namespace Situacao

// The enrolment status of one member decision: worked out by the enrolment stages and read
// by the limits, the facility cases, the plan-class matrix and the release by class.
struct EnrolmentStatus
{
    QString SituacaoTurma;
    QString SituacaoPlano;
    QString SituacaoAmbiente;
    QString DataVencimentoLiberacao; // "dd/MM/yyyy" of the later plan or class due date, or ""

    // The label of a member release: "VENC. " and the due date.
    QString label() const { return QStringLiteral("VENC. ") + DataVencimentoLiberacao; }
};

} // namespace decision
