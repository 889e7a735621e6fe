/*
 * Turns the distance between a due date and today into the warning shown for a member's plan or
 * classes or a trainer's enrolment. DiasVencimento gives the distance and textoVencimento picks
 * the words for it.
 */
#include "handoff/MemberWindowDueText.h"

namespace handoff {

namespace {

constexpr int LastOverdueDayShownToMembers = 10;

struct DueWords
{
    QString today;
    QString overdue; // followed by the number of days
};

DueWords wordsFor(DueKind kind)
{
    switch (kind) {
    case DueKind::Plan:
        return {QStringLiteral("SEU PLANO VENCE HOJE!"), QStringLiteral("PLANO VENCIDO HÁ ")};
    case DueKind::Classes:
        return {QStringLiteral("SUAS TURMAS VENCEM HOJE!"), QStringLiteral("TURMAS VENCIDAS HÁ ")};
    case DueKind::TrainerEnrolment:
        break;
    }
    // TrainerEnrolment falls through the switch to the enrolment words, as would any value outside
    // the enum.
    return {QStringLiteral("SUA MATRÍCULA VENCE HOJE!"), QStringLiteral("MATRÍCULA VENCIDA HÁ ")};
}

} // namespace

int DiasVencimento(const QDate &vencimento, const QDate &hoje)
{
    return static_cast<int>(vencimento.daysTo(hoje));
}

QString textoVencimento(DueKind kind, int dias, int diasAntes)
{
    // Only members are limited; a trainer's enrolment is worded at any distance in either
    // direction.
    const bool member = kind != DueKind::TrainerEnrolment;
    const DueWords words = wordsFor(kind);
    if (dias == 0)
        return words.today;
    if (dias > 0) {
        if (member && dias > LastOverdueDayShownToMembers)
            return {};
        // For a member's plan with dias 3 this gives "PLANO VENCIDO HÁ 3 DIAS"; with dias 11 the
        // line above returns "".
        return words.overdue + QString::number(dias) + (dias == 1 ? QStringLiteral(" DIA") : QStringLiteral(" DIAS"));
    }
    // For dias -2 and diasAntes 5, left is 2 and the text is "FALTAM 2 DIAS PARA O VCTO"; with
    // diasAntes 1 a member gets "".
    const int left = -dias;
    if (member && left > diasAntes)
        return {};
    if (left == 1)
        return QStringLiteral("FALTA 1 DIA PARA O VCTO");
    return QStringLiteral("FALTAM ") + QString::number(left) + QStringLiteral(" DIAS PARA O VCTO");
}

} // namespace handoff
