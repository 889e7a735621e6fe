/*
 * Checks that a member has a class enrolment for today's weekday that is still inside the due
 * grace, and that now falls in one of its times. Each time is widened by the station's entry and
 * exit tolerances. The codes in TurmasSinalizadas, when any are set, narrow the enrolments to
 * those classes. No enrolment gives the expired-enrolment denial. Enrolments that exist but none
 * of whose times contain now give the out-of-hours notices instead. ValidaHorarioLogTurmas runs
 * this only when the station asks for it, and on success marks the class status valid.
 */
#include "decision/ClassLog.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"
#include "decision/TimeOfDay.h"

#include <QStringList>
#include <array>

namespace decision {

namespace {

// The weekday word of a date, as the class log spells it.
QString weekdayWord(const QDate &day)
{
    static const std::array<QString, 7> words = {
        QStringLiteral("DOMINGO"), QStringLiteral("SEGUNDA"), QStringLiteral("TERÇA"),  QStringLiteral("QUARTA"),
        QStringLiteral("QUINTA"),  QStringLiteral("SEXTA"),   QStringLiteral("SÁBADO"),
    };
    // Qt numbers Monday 1 to Sunday 7, so % 7 maps Sunday to 0 (DOMINGO) and Monday to 1
    // (SEGUNDA).
    return words.at(day.dayOfWeek() % 7);
}

// TurmasSinalizadas as bound values: every code must be a whole number.
QVariantList flaggedClasses(const QString &turmasSinalizadas)
{
    QVariantList codes;
    // Empty pieces such as those in "3,,5," are skipped. An empty setting gives no codes, and then
    // no class filter applies.
    for (const QString &code : turmasSinalizadas.split(QLatin1Char(','), Qt::SkipEmptyParts))
        codes.append(wholeNumber(code));
    return codes;
}

// The class enrolments of today's weekday still inside the due limit: their Turma_horario.
QStringList classTimesOfToday(qint64 codAluno, qint64 toleranciaDiasVcto, const QString &turmasSinalizadas)
{
    const QDate today = core::Clock::today();
    const QVariantList flagged = flaggedClasses(turmasSinalizadas);
    QString sql =
        QStringLiteral("SELECT Turma_horario FROM log_maximo_mat_remat WHERE codaluno = ? AND geral_tipo = 2 ");
    QVariantList values = {codAluno};
    if (!flagged.isEmpty()) {
        // One placeholder per code, so "3,5" becomes IN (?,?) with the codes bound after codAluno,
        // matching the order of the marks.
        const QStringList marks(flagged.size(), QStringLiteral("?"));
        sql += QStringLiteral("AND Geral_Codigo IN (%1) ").arg(marks.join(QLatin1Char(',')));
        values += flagged;
    }
    // The word is compared upper-cased, accents kept: "TERCA" is not "TERÇA".
    sql += QStringLiteral("AND Geral_Vencimento >= ? AND upper_br(Turma_dia_da_semana) = ?");
    // With 3 days of grace on the 10th, an enrolment due on the 7th or later still counts.
    values += {core::sql::date(today.addDays(-toleranciaDiasVcto)), weekdayWord(today)};

    QStringList times;
    core::forEachRow(sql, values, [&times](const QSqlQuery &row) {
        times.append(row.value(0).toString());
        return true;
    });
    return times;
}

bool insideWidenedTime(const QString &horario, int entryTolerance, int exitTolerance)
{
    const int start = NroMinutos(horario.mid(0, 5)) - entryTolerance;
    // Unlike the make-up check, the end is not capped at the day's last minute. For "19:00 -
    // 20:00" with 15 and 10, minutes 1125 to 1210 count.
    const int end = NroMinutos(horario.mid(8, 5)) + exitTolerance;
    const int now = NroMinutos(core::Clock::time().toString(QStringLiteral("HH:mm")));
    return start <= now && now <= end;
}

void denyNoValidClass(DecisionRun &run, qint64 codAluno, const QString &nomeAluno)
{
    // The history row carries the member code; this path goes through deny with the record written
    // last.
    run.deny(
        {{QStringLiteral("Aluno barrado por matrícula vencida ou sem atividade"), QString::number(codAluno), {}, {}},
         QStringLiteral("Acesso de aluno barrado por matrícula vencida ou nenhuma atividade válida : ") + nomeAluno,
         QStringLiteral("Matricula vencida"),
         QStringLiteral("Matrícula vencida ou nenhuma atividade válida para o setor "),
         TextoNegacao(QStringLiteral("MATRIC VENCID"), nomeAluno),
         DenialOrder::RecordLast});
}

void denyOutsideClassTime(DecisionRun &run, const QString &nomeAluno)
{
    // This path does not record a denial through deny. It sets the display line and shows the big
    // message. It then gives the denial notice and sends the log.
    run.setDisplayLine(1, QStringLiteral("FORA DE HORARIO"));
    run.bigMessage(QStringLiteral("Acesso fora de horário") + CrLf + nomeAluno);
    run.AvisoAcessoNegado(TextoNegacao(QStringLiteral("FORA DE HORAR"), nomeAluno));
    run.EnviaLog(QStringLiteral("Acesso fora de horário (aluno) : ") + nomeAluno);
}

} // namespace

bool ValidaTurmas(DecisionRun &run, qint64 codAluno, const QString &nomeAluno, qint64 toleranciaDiasVcto)
{
    const core::StationState &settings = run.station();
    const QStringList times = classTimesOfToday(codAluno, toleranciaDiasVcto, settings.TurmasSinalizadas);
    // No enrolment at all is told apart from enrolments outside their hours, and each gets its own
    // denial.
    if (times.isEmpty()) {
        denyNoValidClass(run, codAluno, nomeAluno);
        return false;
    }
    for (const QString &horario : times) {
        if (insideWidenedTime(horario, settings.ToleranciaEntradaTurma, settings.ToleranciaSaidaTurma))
            return true;
    }
    denyOutsideClassTime(run, nomeAluno);
    return false;
}

StageResult ValidaHorarioLogTurmas(DecisionRun &run)
{
    if (!run.station().ValidarHorarioPorLogTurmas)
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando turmas inscritas, aguarde..."));
    const QVariant graceDays = run.configuracao(QStringLiteral("TempoExtraDias"));
    // A Null grace ends the decision through its error handler rather than counting as 0 days.
    if (graceDays.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (TempoExtraDias)."));
    // On false, ValidaTurmas has already given the denial, so the stage only ends.
    if (!ValidaTurmas(run, run.personCode(), run.personName(), graceDays.toLongLong()))
        return StageResult::Ended;
    run.enrolment().SituacaoTurma = Situacao::Valida;
    return StageResult::ReleaseByClass;
}

} // namespace decision
