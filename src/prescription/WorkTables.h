#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace core {
class DbRow;
}

namespace prescription {

// An in-memory table of text cells: a row holds one cell per column, read by position.
class WorkTable
{
public:
    explicit WorkTable(QStringList columns) : m_columns(std::move(columns)) {}

    const QStringList &columns() const { return m_columns; }
    const QList<QStringList> &rows() const { return m_rows; }
    // Appends a row of empty cells and returns it.
    QStringList &addRow();
    QStringList &lastRow() { return m_rows.last(); }
    void clear() { m_rows.clear(); }

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
};

// The text-sheet run's work tables: ListFull holds every exercise of the prescription, ListET
// the exercises of today's workout, numbered and grouped into bi-sets.
struct WorkTables
{
    // Positions of ListFull.
    enum Full {
        FullChar,
        FullTreino,
        FullAG,
        FullExercicio,
        FullGrupo,
        FullEquipamento,
        FullTipo,
        FullCarga,
        FullSeries,
        FullRepeticoes,
        FullTempo,
        FullObservacoes
    };
    // Positions of ListET; from ETExercicio on they copy ListFull from FullExercicio on.
    enum ET {
        ETOrdem,
        ETSub,
        ETExercicio,
        ETGrupo,
        ETEquipamento,
        ETTipo,
        ETCarga,
        ETSeries,
        ETRepeticoes,
        ETTempo,
        ETObservacoes
    };

    static inline const QString BisetMark = QStringLiteral("SIM");

    // One ListFull row for an exercise row of exerciciosespecificos of the workout with this
    // letter and name: every text trimmed and upper-cased (Null gives ""), "AG" is "SIM" when
    // BisetSuperior is true and "-" otherwise.
    void addExercise(const QString &letter, const QString &treino, const core::DbRow &exercise);

    // MontaListaTreinoDia: rebuilds ListET from the ListFull rows of the workout letter.
    void MontaListaTreinoDia(const QString &letter);

    WorkTable ListFull{{QStringLiteral("Char"), QStringLiteral("Treino"), QStringLiteral("AG"),
                        QStringLiteral("Exercício"), QStringLiteral("Grupo"), QStringLiteral("Equipamento"),
                        QStringLiteral("Tipo"), QStringLiteral("Carga"), QStringLiteral("Séries"),
                        QStringLiteral("Repetições"), QStringLiteral("Tempo"), QStringLiteral("Observações")}};
    WorkTable ListET{{QStringLiteral("Ordem"), QStringLiteral("Sub"), QStringLiteral("Exercício"),
                      QStringLiteral("Grupo"), QStringLiteral("Equipamento"), QStringLiteral("Tipo"),
                      QStringLiteral("Carga"), QStringLiteral("Séries"), QStringLiteral("Repetições"),
                      QStringLiteral("Tempo"), QStringLiteral("Observações")}};
};

} // namespace prescription
