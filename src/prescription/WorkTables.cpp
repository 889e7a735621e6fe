/*
 * Fills the two work tables of the text sheet. addExercise appends one ListFull row per exercise
 * of any workout, and MontaListaTreinoDia then copies the rows of one letter into ListET,
 * numbering them and folding bi-set partners into sub-numbered groups. Cells are addressed by
 * position, so each table's column order must match its Full or ET enum.
 */
#include "prescription/WorkTables.h"

#include "core/database/DbRow.h"
#include "core/TextHelpers.h"

namespace prescription {

namespace {

QString groupNumber(int group)
{
    return QStringLiteral("%1").arg(group, 2, 10, QLatin1Char('0'));
}

QString cell(const core::DbRow &row, const QString &field)
{
    return core::upper(row.value(field).toString().trimmed());
}

} // namespace

QStringList &WorkTable::addRow()
{
    // Every row has exactly one empty cell per column, so callers can assign by enum position
    // without appending.
    m_rows.append(QStringList(m_columns.size(), QString()));
    return m_rows.last();
}

void WorkTables::addExercise(const QString &letter, const QString &treino, const core::DbRow &exercise)
{
    QStringList &row = ListFull.addRow();
    row[FullChar] = letter;
    row[FullTreino] = core::upper(treino.trimmed());
    const QString biset = QStringLiteral("BisetSuperior");
    row[FullAG] = !exercise.isNull(biset) && exercise.flag(biset) ? BisetMark : QStringLiteral("-");
    const QStringList fields{QStringLiteral("Descricao"),  QStringLiteral("Grupo"), QStringLiteral("Equipamento"),
                             QStringLiteral("Tipo"),       QStringLiteral("Carga"), QStringLiteral("Series"),
                             QStringLiteral("Repeticoes"), QStringLiteral("tempo"), QStringLiteral("Obs")};
    for (int i = 0; i < fields.size(); ++i)
        row[FullExercicio + i] = cell(exercise, fields.at(i));
}

void WorkTables::MontaListaTreinoDia(const QString &letter)
{
    ListET.clear();
    const QString wanted = core::upper(letter);
    int group = 0;
    int member = 1;
    for (const QStringList &full : ListFull.rows()) {
        if (full.at(FullChar) != wanted)
            continue;
        // A row starts a new group unless it is a bi-set partner following an existing row; the
        // day's first row always starts one, even when marked SIM.
        if (ListET.rows().isEmpty() || full.at(FullAG) != BisetMark) {
            ++group;
            member = 1;
            QStringList &row = ListET.addRow();
            row[ETOrdem] = groupNumber(group);
            row[ETSub] = QStringLiteral("-");
        } else {
            // A bi-set partner: the head of the group gets its member number when the first
            // partner arrives.
            QStringList &head = ListET.lastRow();
            // With AG marks -, SIM, SIM, - the rows end as 01.1, 01.2, 01.3 and 02; the head is
            // renumbered from 01 when the first partner arrives, and later partners rewrite the
            // previous row with its own number.
            head[ETOrdem] = groupNumber(group) + QLatin1Char('.') + QString::number(member);
            head[ETSub] = QString::number(member);
            ++member;
            QStringList &row = ListET.addRow();
            row[ETOrdem] = groupNumber(group) + QLatin1Char('.') + QString::number(member);
            row[ETSub] = QString::number(member);
        }
        QStringList &row = ListET.lastRow();
        // ET positions from ETExercicio on sit one place before their Full counterparts, hence
        // position + 1.
        for (int position = ETExercicio; position < row.size(); ++position)
            row[position] = full.at(position + 1);
    }
}

} // namespace prescription
