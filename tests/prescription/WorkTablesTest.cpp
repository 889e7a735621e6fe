/*
 * Checks WorkTables, the pair of string tables behind a workout. addExercise turns database rows
 * into ListFull rows, and MontaListaTreinoDia copies one workout's ListFull rows into ListET,
 * numbering them and grouping biset partners. Rows are built by hand through addRow and read back
 * through the column constants, so the tests pin both the cell positions and the numbering rules.
 */
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "prescription/WorkTables.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

using prescription::WorkTables;

// ListFull rows of workout A (and one of workout B between them) with the given "AG" marks.
WorkTables withMarks(const QStringList &marks)
{
    WorkTables tables;
    for (int i = 0; i < marks.size(); ++i) {
        // addRow returns the new row by reference, already sized, so cells are set by index.
        QStringList &row = tables.ListFull.addRow();
        row[WorkTables::FullChar] = QStringLiteral("A");
        row[WorkTables::FullAG] = marks.at(i);
        // Cells from FullExercicio onward read A<row>.<position>, for example A2.3, so a copied
        // cell can be traced back to its source.
        for (int position = WorkTables::FullExercicio; position < row.size(); ++position)
            row[position] = QStringLiteral("A%1.%2").arg(i + 1).arg(position);
        // A B row marked SIM follows the first A row, so the mark on the next A row must not join
        // B, and B must stay out of the day's list.
        if (i == 0) {
            QStringList &other = tables.ListFull.addRow();
            other[WorkTables::FullChar] = QStringLiteral("B");
            other[WorkTables::FullAG] = QStringLiteral("SIM");
        }
    }
    return tables;
}

QStringList orderAndSub(const WorkTables &tables)
{
    QStringList cells;
    for (const QStringList &row : tables.ListET.rows())
        cells.append(row.at(WorkTables::ETOrdem) + QLatin1Char('|') + row.at(WorkTables::ETSub));
    return cells;
}

TEST(MontaListaTreinoDia, NumbersGroupsAndBisets)
{
    const QString dash = QStringLiteral("-");
    const QString sim = QStringLiteral("SIM");
    // A SIM row joins the row before it: -,SIM,SIM,- gives group 01 with subs 1 to 3, then 02. A
    // SIM on the first row has nothing to join and stays 01, and no rows give an empty list. The
    // lower-case letter "a" still selects workout A.
    const QList<std::pair<QStringList, QStringList>> cases{
        {{dash, sim, sim, dash},
         {QStringLiteral("01.1|1"), QStringLiteral("01.2|2"), QStringLiteral("01.3|3"), QStringLiteral("02|-")}},
        {{dash, dash, sim}, {QStringLiteral("01|-"), QStringLiteral("02.1|1"), QStringLiteral("02.2|2")}},
        {{sim, dash}, {QStringLiteral("01|-"), QStringLiteral("02|-")}},
        {{}, {}},
    };
    for (const auto &[marks, expected] : cases) {
        WorkTables tables = withMarks(marks);
        tables.MontaListaTreinoDia(QStringLiteral("a"));
        EXPECT_EQ(orderAndSub(tables), expected) << marks.join(QLatin1Char(',')).toStdString();
    }
}

TEST(MontaListaTreinoDia, CopiesTheExerciseCellsAndStartsAfresh)
{
    WorkTables tables = withMarks({QStringLiteral("-"), QStringLiteral("SIM")});
    // The second call replaces the first list instead of appending to it: still two rows.
    tables.MontaListaTreinoDia(QStringLiteral("A"));
    tables.MontaListaTreinoDia(QStringLiteral("A"));

    ASSERT_EQ(tables.ListET.rows().size(), 2);
    const QStringList &partner = tables.ListET.rows().at(1);
    EXPECT_EQ(partner.size(), tables.ListET.columns().size());
    // ETExercicio takes the source's FullExercicio cell (A2.3) and ETObservacoes its last cell
    // (A2.11).
    EXPECT_EQ(partner.at(WorkTables::ETExercicio), QStringLiteral("A2.3"));
    EXPECT_EQ(partner.at(WorkTables::ETObservacoes), QStringLiteral("A2.11"));
    EXPECT_EQ(tables.ListET.columns().at(WorkTables::ETObservacoes), QStringLiteral("Observações"));
    EXPECT_EQ(tables.ListFull.columns().at(WorkTables::FullObservacoes), QStringLiteral("Observações"));
}

TEST(MontaListaTreinoDia, TheHundredthGroupIsNumbered100)
{
    // Group numbers are zero-padded to two digits until they need three: the ninth row is 09 and
    // the hundredth is 100.
    WorkTables tables = withMarks(QStringList(100, QStringLiteral("-")));
    tables.MontaListaTreinoDia(QStringLiteral("A"));
    ASSERT_EQ(tables.ListET.rows().size(), 100);
    EXPECT_EQ(tables.ListET.rows().at(8).at(WorkTables::ETOrdem), QStringLiteral("09"));
    EXPECT_EQ(tables.ListET.rows().last().at(WorkTables::ETOrdem), QStringLiteral("100"));
}

TEST(WorkTables, AnExerciseRowIsTrimmedAndUpperCasedWithItsBisetMark)
{
    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    // The first row shows trimming and upper-casing with accents kept (não becomes NÃO) and
    // BisetSuperior 1 becoming SIM; the second has 0 and the third null, and both read as "-".
    db.insert(QStringLiteral("exerciciosespecificos"), {{QStringLiteral("chave"), 1},
                                                        {QStringLiteral("Descricao"), QStringLiteral("  supino reto ")},
                                                        {QStringLiteral("Carga"), QStringLiteral("20 kg")},
                                                        {QStringLiteral("Obs"), QStringLiteral("não travar")},
                                                        {QStringLiteral("BisetSuperior"), 1}});
    db.insert(QStringLiteral("exerciciosespecificos"),
              {{QStringLiteral("chave"), 2}, {QStringLiteral("BisetSuperior"), 0}});
    db.insert(QStringLiteral("exerciciosespecificos"), {{QStringLiteral("chave"), 3}});
    QSqlQuery rows = core::runQuery(QStringLiteral("SELECT * FROM exerciciosespecificos ORDER BY chave"));
    WorkTables tables;
    while (rows.next())
        tables.addExercise(QStringLiteral("B"), QStringLiteral(" Treino b "), core::DbRow(rows.record()));

    ASSERT_EQ(tables.ListFull.rows().size(), 3);
    const QStringList &first = tables.ListFull.rows().at(0);
    // The cells are the workout letter, the workout name trimmed and upper-cased, the biset mark,
    // then the exercise fields; null columns become empty strings.
    EXPECT_EQ(first, (QStringList{QStringLiteral("B"),
                                  QStringLiteral("TREINO B"),
                                  QStringLiteral("SIM"),
                                  QStringLiteral("SUPINO RETO"),
                                  {},
                                  {},
                                  {},
                                  QStringLiteral("20 KG"),
                                  {},
                                  {},
                                  {},
                                  QStringLiteral("NÃO TRAVAR")}));
    EXPECT_EQ(tables.ListFull.rows().at(1).at(WorkTables::FullAG), QStringLiteral("-"));
    EXPECT_EQ(tables.ListFull.rows().at(2).at(WorkTables::FullAG), QStringLiteral("-")); // Null
}

} // namespace
