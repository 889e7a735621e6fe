#include "decision/RepeatedAccess.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SettingsSnapshot.h"
#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace decision {

namespace {

const QString StampFormat = QStringLiteral("yyyyMMddHHmmss");

// The points the settings give for the first access on today's weekday, if any.
std::optional<int> pointsOfToday()
{
    static const std::array<QString, 7> weekdays = {
        QStringLiteral("DOMINGO"), QStringLiteral("SEGUNDA"), QStringLiteral("TERÇA"),  QStringLiteral("QUARTA"),
        QStringLiteral("QUINTA"),  QStringLiteral("SEXTA"),   QStringLiteral("SÁBADO"),
    };
    const int sundayFirst = core::Clock::today().dayOfWeek() % 7;
    QString value = core::key::pointsPerAccess(weekdays.at(sundayFirst)).value().trimmed();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double points = QLocale::c().toDouble(value, &ok);
    if (!ok)
        return std::nullopt;
    if (std::abs(points) > std::numeric_limits<qint16>::max())
        throw DecisionFailure(core::ErrorNumber::Overflow, QStringLiteral("Estouro de capacidade (pontuação)."));
    return static_cast<int>(std::nearbyint(points));
}

bool hasStampOfToday(qint64 codigo)
{
    const QString today = core::Clock::today().toString(QStringLiteral("yyyyMMdd"));
    return core::queryValue(QStringLiteral("SELECT count(*) FROM LogAcesso WHERE TipoPessoa = 'ALUNO' AND Codigo = ? "
                                           "AND dataHoraUltAcesso LIKE ?"),
                            {codigo, today + QLatin1Char('%')})
               .toInt()
           > 0;
}

// The points a member earns now: today's setting, for the first recorded access of the day.
int pointsEarned(const QString &tipoPessoa, qint64 codigo)
{
    if (!tipoPessoa.startsWith(QLatin1Char('A')))
        return 0;
    const std::optional<int> points = pointsOfToday();
    return points && !hasStampOfToday(codigo) ? *points : 0;
}

// The stamp as a local date and time; its fourteen digits read directly, Qt's format parser
// costing a tenth of a decision.
QDateTime stampMoment(const QString &text)
{
    if (text.size() == 14 && core::isDigitsOnly(text)) {
        const QDate day(core::digitsAt(text, 0, 4), core::digitsAt(text, 4, 2), core::digitsAt(text, 6, 2));
        const QTime time(core::digitsAt(text, 8, 2), core::digitsAt(text, 10, 2), core::digitsAt(text, 12, 2));
        if (day.isValid() && time.isValid())
            return QDateTime(day, time);
    }
    return QDateTime::fromString(text, StampFormat);
}

QString stampText(const QDateTime &moment)
{
    const QDate day = moment.date();
    const QTime time = moment.time();
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", day.year(), day.month(), day.day(), time.hour(), time.minute(),
                             time.second());
}

QDateTime readStamp(const TableRow &row)
{
    const QDateTime stamp = stampMoment(row.text(QStringLiteral("dataHoraUltAcesso")));
    if (!stamp.isValid())
        throw DecisionFailure(core::ErrorNumber::TypeMismatch,
                              QStringLiteral("Tipos incompatíveis (dataHoraUltAcesso)."));
    return stamp;
}

void refuse(DecisionRun &run, const QString &storedCodigo)
{
    const QString minutes = QString::number(run.snapshot().BloqAcessoRepetidoAntesDe);
    run.setDisplayLine(1, QStringLiteral("AC SEGUIDO (") + minutes + QStringLiteral("min)"));
    run.AvisoAcessoNegado(TextoNegacao(QStringLiteral("AC SEGUIDO"), QStringLiteral(" ")));
    run.bigMessage(QStringLiteral("Acesso seguido (") + minutes + QStringLiteral("min)"));
    run.EnviaLog(QStringLiteral("Bloqueado por acesso seguido (") + minutes + QStringLiteral("min) : ") + storedCodigo);
}

// The person's own rows, which every claim of their stamp locks first: claims about one person
// take turns there, claims about different people never wait for each other. Their row of their
// kind's table, and their rows of acesso (by code alone), so that a person found in only one of
// them is still locked: acesso on the found path, alunos on the not-found path.
void lockPersonRows(DecisionWrites &writes, const QString &tipoPessoa, qint64 codigo)
{
    writes.lockRow(tipoPessoa.startsWith(QLatin1Char('A'))
                       ? QStringLiteral("SELECT count(*) FROM alunos WHERE Codigo = ?")
                       : QStringLiteral("SELECT count(*) FROM personal WHERE codigo = ?"),
                   {codigo});
    writes.lockRow(QStringLiteral("SELECT count(*) FROM acesso WHERE \"código\" = ?"), {codigo});
}

} // namespace

bool VerificaAcessoSeguido(DecisionRun &run, const QString &tipoPessoa, qint64 codigo)
{
    const int points = pointsEarned(tipoPessoa, codigo);
    const QDateTime now = core::Clock::now();

    const TableRow last = TableRow::first(
        QStringLiteral("LogAcesso"), QStringLiteral("TipoPessoa = ? AND Codigo = ? ORDER BY dataHoraUltAcesso DESC"),
        {tipoPessoa, codigo});
    if (!last.isEmpty()) {
        run.state().PrimeiroAcesso = false;
        const qint64 elapsed = readStamp(last).secsTo(now);
        if (elapsed >= 0 && elapsed <= qint64(run.snapshot().BloqAcessoRepetidoAntesDe) * 60) {
            refuse(run, last.text(QStringLiteral("Codigo")));
            return false;
        }
    }

    DecisionWrites &writes = run.writes();
    lockPersonRows(writes, tipoPessoa, codigo);
    // The day's points belong to the day's first stamp: taken back only while this one's stamp
    // still stands (whoever wrote over it read it, and was paid no points for that day).
    if (points != 0)
        writes.add(QStringLiteral("UPDATE alunos SET PtosAcesso = coalesce(PtosAcesso, 0) + ? WHERE Codigo = ?"),
                   {points, codigo},
                   {{QStringLiteral("UPDATE alunos SET PtosAcesso = PtosAcesso - ? WHERE Codigo = ?"), {points, codigo}},
                    core::TakeBackStep::Evidence::ClaimStands,
                    QStringLiteral("%1 pontos de acesso do aluno %2").arg(points).arg(codigo)});
    // The stamp is claimed: it is written only while it is still as read here, so of two
    // stations admitting the same person at once one writes it and the other is refused.
    const QString stamp = stampText(now);
    const QString what = QStringLiteral("último acesso de %1 %2 (%3)").arg(tipoPessoa).arg(codigo).arg(stamp);
    if (last.isEmpty()) {
        writes.claim(QStringLiteral("INSERT INTO LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso) SELECT ?, ?, ? "
                                    "WHERE NOT EXISTS (SELECT 1 FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ?)"),
                     {codigo, tipoPessoa, stamp, tipoPessoa, codigo},
                     {QStringLiteral("DELETE FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ? AND dataHoraUltAcesso = ?"),
                      {tipoPessoa, codigo, stamp}},
                     {QStringLiteral("SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM LogAcesso WHERE TipoPessoa = ? AND Codigo = ?)"),
                      {tipoPessoa, codigo}},
                     what);
        run.state().PrimeiroAcesso = true;
    } else {
        const QVariant before = last.value(QStringLiteral("dataHoraUltAcesso"));
        const QString update =
            QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = ? WHERE rowid = ? AND dataHoraUltAcesso = ?");
        writes.claim(update, {stamp, last.rowId(), before}, {update, {before, last.rowId(), stamp}},
                     {QStringLiteral("SELECT 1 FROM LogAcesso WHERE rowid = ? AND dataHoraUltAcesso = ?"),
                      {last.rowId(), before}},
                     what);
    }
    return true;
}

void refuseAdmittedElsewhere(DecisionRun &run)
{
    refuse(run, QString::number(run.personCode()));
}

StageResult BloqueioAcessoSeguidoVisitante(DecisionRun &run)
{
    return VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), run.personCode()) ? StageResult::Next
                                                                                 : StageResult::Ended;
}

} // namespace decision
