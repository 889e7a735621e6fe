#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace prescription {

// clsExercicioEspecifico: one exercise of the classic sheet.
struct ExercicioEspecifico
{
    QString Descricao;
    QString Grupo;
    QString Equipamento;
    QString Tipo;
    QString Carga;
    QString Series;
    QString Repeticoes;
    QString tempo;
    QString Observacao;
};

// The values of clsRecibo, the classic sheet: its header and its exercises in print order.
struct Recibo
{
    QList<ExercicioEspecifico> ExerciciosEspecificos;
    QString Professor;
    QString Academia;
    QString Aluno;
    QString Treino;
    QDate DataReavaliacao;        // null: unset
    QString ObservacaoPrescricao; // "@" separates its lines
};

// The three flags of clsRecibo.Imprimir that choose one of the four classic layouts.
struct ClassicLayout
{
    bool emColunas = false;
    bool duasColunas = false;
    bool ModeloSimples = false;

    // The layout of "Layout de impressão (0,1,2,3)": "0" plain list, "1" two columns,
    // "2" boxed columns, "3" simple table; nothing for any other value.
    static std::optional<ClassicLayout> fromSetting(const QString &layout);
};

inline std::optional<ClassicLayout> ClassicLayout::fromSetting(const QString &layout)
{
    if (layout == QLatin1String("0"))
        return ClassicLayout{false, false, false};
    if (layout == QLatin1String("1"))
        return ClassicLayout{false, true, false};
    if (layout == QLatin1String("2"))
        return ClassicLayout{true, true, false};
    if (layout == QLatin1String("3"))
        return ClassicLayout{false, false, true};
    return std::nullopt;
}

} // namespace prescription
