/*
 * Builds and prints today's text sheet for one member. It reads the member, the first
 * prescription, its workouts in key order and each workout's exercises into WorkTables, then picks
 * today's workout from the prescription's sequence and formats the sheet with MontaTextoTreino for
 * ImprimirTextoTreino. The session record is noted before printing and dropped when the print
 * fails, and the landing callback tells it whether the sheet reached its printer. A missing
 * member, prescription, workout list or entry for today ends the run with nothing printed or
 * noted.
 */
#include "prescription/TextSheetRun.h"
#include "prescription/SessionRecord.h"

#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "prescription/Prescription.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/TextSheet.h"
#include "prescription/TextSheetPrint.h"
#include "prescription/WorkTables.h"
#include "prescription/WorkoutFlags.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace prescription {

namespace {

QString textOf(const core::DbRow &row, const QString &field)
{
    return row.value(field).toString();
}

} // namespace

void ImprimirTreinoTexto(const SheetPrinter &printer, const QString &codigoAluno, bool cfg, WorkoutFlags &flags,
                         SessionRecord &session)
{
    const QList<core::DbRow> members = rowsOf(
        QStringLiteral("SELECT codigo, nome, RespAluno2, Mail FROM alunos WHERE codigo = ? LIMIT 1"), {codigoAluno});
    if (members.isEmpty())
        return;
    const qint64 codigo = members.first().value(QStringLiteral("codigo")).toLongLong();
    const QList<core::DbRow> prescriptions =
        rowsOf(QStringLiteral("SELECT * FROM PrescricaoEspecifica WHERE CodigoAluno = ? LIMIT 1"), {codigo});
    if (prescriptions.isEmpty())
        return;
    const core::DbRow &prescription = prescriptions.first();
    const QList<core::DbRow> workouts =
        rowsOf(QStringLiteral("SELECT * FROM TreinosEspecificos WHERE ChavePrescrE = ? ORDER BY chave"),
               {prescription.value(QStringLiteral("chave"))});
    if (workouts.isEmpty())
        return;

    WorkTables tables;
    QStringList names;
    // Workouts get letters in key order (the first is A, the second B), so a letter of the
    // sequence names a position in names.
    QChar letter = QLatin1Char('A');
    for (const core::DbRow &workout : workouts) {
        const QString name = textOf(workout, QStringLiteral("Descricao")).toUpper();
        names.append(name);
        for (const core::DbRow &exercise :
             rowsOf(QStringLiteral("SELECT * FROM exerciciosespecificos WHERE ChaveTreinoE = ? ORDER BY chave"),
                    {workout.value(QStringLiteral("chave"))}))
            tables.addExercise(letter, name, exercise);
        letter = QChar(letter.unicode() + 1);
    }

    const SequenciaTreinos sequence(textOf(prescription, QStringLiteral("Sequencia")));
    const auto today = sequence.today();
    if (!today)
        return;
    // today->workout indexes names, so a sequence letter past the last workout, such as C with two
    // workouts, throws instead of printing.
    if (today->workout < 0 || today->workout >= names.size())
        throw std::out_of_range("a letra do treino de hoje não corresponde a um treino");
    tables.MontaListaTreinoDia(today->letter);

    const QDate data = core::dateFromSql(prescription.value(QStringLiteral("Data")));
    // The counter is today's one-based position over the sequence length, both padded to two
    // digits: position 2 of a 12-letter sequence gives "03/12". An invalid or Null date leaves the
    // date text empty.
    const TextSheetInput input{codigo,
                               data.isValid() ? data.toString(QStringLiteral("dd-MM-yyyy")) : QString(),
                               textOf(members.first(), QStringLiteral("RespAluno2")).trimmed().toUpper(),
                               textOf(prescription, QStringLiteral("Objetivo")).toUpper(),
                               textOf(prescription, QStringLiteral("Obs")).trimmed().toUpper(),
                               QStringLiteral("%1/%2")
                                   .arg(today->position + 1, 2, 10, QLatin1Char('0'))
                                   .arg(sequence.text().size(), 2, 10, QLatin1Char('0')),
                               names.at(today->workout)};
    const QString sheet = MontaTextoTreino(input, tables.ListET, {cfg});
    // Noted before the print, so that a sheet that lands at once finds its session.
    const quint64 noted = session.printed(codigo, sequence);
    if (!ImprimirTextoTreino(printer, sheet, cfg ? CfgLayoutTreino::CfgBoldItem : CfgLayoutTreino::NovoBoldItem,
                             [&session, noted](const auto &failure) { session.sheetLanded(noted, !failure); })) {
        // A sheet that never went to its printer is taken out of the session, so no history line
        // or sequence step is written for it.
        session.drop();
        return;
    }
    flags.PrescricaoImpressa = true;
}

} // namespace prescription
