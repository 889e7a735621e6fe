/*
 * Routes a member's workout print to one of two paths. The layouts NOVO and CFG go to the
 * printer's text-sheet run. Any layout that ClassicLayout::fromSetting accepts goes to the classic
 * sheet built here from the prescription, today's workout of its sequence and that workout's
 * exercises. The classic path notes the sheet in the shared SessionRecord before printing, drops
 * it when printing fails, and raises PrescricaoImpressa once the sheet went to its printer. A
 * layout that neither matches nor parses prints nothing.
 */
#include "prescription/WorkoutPrint.h"
#include "prescription/SessionRecord.h"

#include "core/StationDevices.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/log/ErrorLog.h"
#include "core/window/MessageBox.h"
#include "prescription/ClassicSheet.h"
#include "prescription/Prescription.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/WorkoutFlags.h"
#include "prescription/WorkoutPrinter.h"

#include <QSqlRecord>

namespace prescription {

namespace {

// A stored text as the sheet prints it; Null reads as "".
QString cleaned(const core::DbRow &row, const QString &field)
{
    return LimpaTextoTreino(row.value(field).toString());
}

ExercicioEspecifico exerciseOf(const core::DbRow &row)
{
    return {cleaned(row, QStringLiteral("Descricao")),   cleaned(row, QStringLiteral("Grupo")),
            cleaned(row, QStringLiteral("Equipamento")), cleaned(row, QStringLiteral("Tipo")),
            cleaned(row, QStringLiteral("Carga")),       cleaned(row, QStringLiteral("Series")),
            cleaned(row, QStringLiteral("Repeticoes")),  cleaned(row, QStringLiteral("tempo")),
            cleaned(row, QStringLiteral("Obs"))};
}

} // namespace

void WorkoutPrint::ImprimirTreino(qint64 codigoAluno, const QString &layout, WorkoutFlags &flags) const
{
    if (!m_printer) {
        core::logError(QStringLiteral("ImprimirTreino"), core::notAvailable(QStringLiteral("impressão de treino")));
        return;
    }
    // NOVO must match exactly while CFG matches in any case; cfg is true for every accepted layout
    // except exact NOVO, so "cfg" and "Cfg" both run the CFG sheet.
    if (layout == QLatin1String("NOVO") || core::upper(layout) == QLatin1String("CFG")) {
        m_printer->ImprimirTreinoTexto(QString::number(codigoAluno), layout != QLatin1String("NOVO"), flags, m_session);
        return;
    }
    const auto classic = ClassicLayout::fromSetting(layout);
    if (!classic)
        return;
    try {
        printClassic(codigoAluno, *classic, flags);
    } catch (const core::DatabaseError &error) {
        core::MensagemErro(QStringLiteral("%1 - %2 na linha 0").arg(error.number()).arg(error.description()));
    }
}

void WorkoutPrint::printClassic(qint64 codigoAluno, const ClassicLayout &layout, WorkoutFlags &flags) const
{
    const QString academia =
        core::upper(core::queryValue(QStringLiteral("SELECT empresa FROM \"licença\" LIMIT 1")).toString());
    const QList<core::DbRow> found =
        rowsOf(QStringLiteral("SELECT p.chave, p.Sequencia, p.Obs, a.Nome, a.RespAluno2, a.datareavaliacao "
                              "FROM PrescricaoEspecifica p INNER JOIN alunos a ON p.CodigoAluno = a.Codigo "
                              "WHERE p.CodigoAluno = ? LIMIT 1"),
               {codigoAluno});
    if (found.isEmpty())
        return;
    const core::DbRow &prescription = found.first();
    const SequenciaTreinos sequence(prescription.value(QStringLiteral("Sequencia")).toString());
    const auto today = sequence.today();
    if (!today)
        return;

    // Workouts and exercises in key order, as the text sheets read them, so a letter names the
    // same workout on every layout.
    const QList<core::DbRow> workouts =
        rowsOf(QStringLiteral("SELECT chave, Descricao FROM TreinosEspecificos WHERE ChavePrescrE = ? ORDER BY chave"),
               {prescription.value(QStringLiteral("chave"))});
    if (workouts.isEmpty())
        return;
    // today->workout indexes the key-ordered workouts. An index past the end sets the sequence
    // error message and clears PrescricaoImpressa instead of printing.
    if (today->workout < 0 || today->workout >= workouts.size()) {
        flags.MensagemSequenciaTreino = SequenceError;
        flags.PrescricaoImpressa = false;
        return;
    }
    const core::DbRow &workout = workouts.at(today->workout);

    // Member name and workout description are taken as DbRow::text gives them, while the
    // prescription note and each exercise field go through LimpaTextoTreino.
    Recibo sheet;
    sheet.Aluno = prescription.text(QStringLiteral("Nome"));
    sheet.Treino = workout.text(QStringLiteral("Descricao"));
    sheet.ObservacaoPrescricao = cleaned(prescription, QStringLiteral("Obs"));
    sheet.Professor = prescription.value(QStringLiteral("RespAluno2")).toString();
    sheet.Academia = academia;
    sheet.DataReavaliacao = core::dateFromSql(prescription.value(QStringLiteral("datareavaliacao")));
    for (const core::DbRow &exercise :
         rowsOf(QStringLiteral("SELECT Descricao, Grupo, Equipamento, Tipo, Carga, Series, Repeticoes, tempo, Obs "
                               "FROM exerciciosespecificos WHERE ChaveTreinoE = ? ORDER BY chave"),
                {workout.value(QStringLiteral("chave"))}))
        sheet.ExerciciosEspecificos.append(exerciseOf(exercise));

    // Noted before the print, so that a sheet that lands at once finds its session.
    const quint64 noted = m_session.printed(codigoAluno, sequence);
    // The landing callback holds only the session reference and the note id, so it stays usable
    // for as long as the session outlives the printer's late answers.
    if (!m_printer->Imprimir(sheet, layout,
                             [&session = m_session, noted](bool reached) { session.sheetLanded(noted, reached); })) {
        // A sheet that could not go to the printer is taken out of the session, so nothing of it
        // is recorded.
        m_session.drop();
        return;
    }
    flags.PrescricaoImpressa = true;
}

} // namespace prescription
