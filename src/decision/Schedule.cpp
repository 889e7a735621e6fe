#include "decision/Schedule.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

#include <QDir>
#include <QFile>
#include <array>
#include <optional>
#include <vector>

namespace decision {

namespace {

const QString ForaDeHorario = QStringLiteral("FORA DE HORARIO");

// One weekly timetable of the acesso row: its free flag, its weekday columns from Sunday
// on, and how many HHMM groups a day holds.
struct Timetable
{
    QString freeColumn;
    std::array<QString, 7> dayColumns;
    int groups;
};

const Timetable PlanTimetable{
    QStringLiteral("horáriolivre"),
    {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("terça"), QStringLiteral("Quarta"),
     QStringLiteral("Quinta"), QStringLiteral("Sexta"), QStringLiteral("sábado")},
    6,
};

const Timetable ClassTimetable{
    QStringLiteral("horáriolivreTurma"),
    {QStringLiteral("domingoTurma"), QStringLiteral("segundaTurma"), QStringLiteral("terçaTurma"),
     QStringLiteral("quartaTurma"), QStringLiteral("quintaTurma"), QStringLiteral("sextaTurma"),
     QStringLiteral("sábadoTurma")},
    8,
};

enum class Verdict { Admitted, NoPeriodToday, NotAllowed };

// LiberacaoUnicaHorario: named by the person's code only, inside the release folder.
bool useExemption(DecisionRun &run)
{
    const QString folder = run.station().PastaLiberacao;
    if (folder.isEmpty())
        return false;
    const QString path =
        QDir(folder).filePath(codigo5(run.state().RsAcesso.integer(QStringLiteral("código"))) + QStringLiteral(".lib"));
    if (!QFile::exists(path))
        return false;
    if (!QFile::remove(path))
        throw DecisionFailure(core::ErrorNumber::PermissionDenied, QStringLiteral("Permissão negada (%1).").arg(path));
    return true;
}

short group(const QString &day, int index)
{
    const QString text = day.mid(index * 4, 4).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const short value = text.toShort(&ok);
    if (!ok)
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(text));
    return value;
}

Verdict judge(DecisionRun &run, const Timetable &timetable)
{
    if (useExemption(run))
        return Verdict::Admitted;
    const TableRow &row = run.state().RsAcesso;
    const QVariant free = row.value(timetable.freeColumn);
    if (free.isNull() || core::sql::readsTrue(free)) // a Null flag: the person has no timetable
        return Verdict::Admitted;
    const QDateTime moment = core::Clock::now(); // one reading: day, hour and minute of the same instant
    const QString day = row.text(timetable.dayColumns.at(moment.date().dayOfWeek() % 7));
    if (day.isEmpty())
        return Verdict::NoPeriodToday;

    std::vector<short> periods;
    for (int i = 0; i < timetable.groups; ++i)
        periods.push_back(group(day, i));
    const int now = moment.time().hour() * 100 + moment.time().minute();
    for (std::size_t i = 0; i < periods.size(); i += 2) {
        if (periods[i] == 0)
            return Verdict::NotAllowed;
        if (periods[i] < now && now < periods[i + 1])
            return Verdict::Admitted;
    }
    return Verdict::NotAllowed;
}

// Line 2 of a check that found the person outside the timetable. It is no outcome of its own:
// an answered refusal has been given already, and an unanswered one leaves it to the caller.
void markOutside(DecisionRun &run)
{
    run.state().MensagemCatraca.at(1) = ForaDeHorario;
}

bool answer(DecisionRun &run, Verdict verdict, bool darResposta)
{
    if (verdict == Verdict::Admitted)
        return true;
    if (darResposta) {
        const TableRow &row = run.state().RsAcesso;
        const QString nome = row.text(QStringLiteral("Nome"));
        const QString tipo = row.text(QStringLiteral("Tipo"));
        if (verdict == Verdict::NoPeriodToday) {
            run.bigMessage(QStringLiteral("Acesso fora de horário!") + CrLf + nome);
            run.EnviaLog(QStringLiteral("Acesso fora de horário (") + tipo + QStringLiteral(") : ") + nome);
        } else {
            run.bigMessage(QStringLiteral("Horário não permitido!"));
            run.EnviaLog(QStringLiteral("Horário não permitido (") + tipo + QStringLiteral(") : ") + nome);
        }
    }
    markOutside(run);
    return false;
}

} // namespace

// The traps of both checks hold their reading of the timetable; the answer is a refusal's
// step and commits the decision's kept writes, whose failure belongs to the decision.
bool Verifica_se_esta_no_horario_plano(DecisionRun &run, bool darResposta)
{
    Verdict verdict = Verdict::NotAllowed;
    try {
        verdict = judge(run, PlanTimetable);
    } catch (const std::exception &) {
        if (darResposta)
            run.bigMessage(QStringLiteral("Falha na configuração do horário do plano!"));
        markOutside(run);
        return false;
    }
    return answer(run, verdict, darResposta);
}

bool Verifica_se_esta_no_horario_turma(DecisionRun &run, bool darResposta)
{
    std::optional<Verdict> verdict;
    core::trapErrors(QStringLiteral("Verifica_se_esta_no_horario_turma"),
                     [&] { verdict = judge(run, ClassTimetable); });
    return verdict && answer(run, *verdict, darResposta);
}

} // namespace decision
