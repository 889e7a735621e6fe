/*
 * Builds the classic workout sheet as fixed-width text lines and sends them to the printer.
 * ClassicLines chooses the body from the layout flags: the simple table when ModeloSimples is set,
 * otherwise the header followed by boxed, two-column or plain-list exercises. The reassessment
 * block always comes last. ImprimirRecibo appends the configured "." lines and prints in the
 * default SheetFont. An immediate failure or an overflow becomes an error-log line and an error
 * box. A later failure is logged before landed hears it.
 */
#include "prescription/ClassicSheetPrint.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/window/MessageBox.h"
#include "prescription/ClassicSheet.h"
#include "prescription/SheetPrinter.h"

#include <cmath>
#include <stdexcept>

namespace prescription {

namespace {

// Forty dashes separate the blocks in every layout.
const QString Rule(40, QLatin1Char('-'));

// The value cut to w characters and padded with blanks to w.
QString in(const QString &value, int w)
{
    // For example, in("SUPINO", 4) gives "SUPI", and in("AB", 4) gives "AB" followed by two
    // blanks.
    return value.left(w).leftJustified(w);
}

// Blanks before the text so it sits centred on a line of the width; nothing after it.
QString centred(const QString &text, int width)
{
    // A 10-character text on 40 gets 15 blanks. An odd gap of 29 halves to 14.5 and rounds to 14.
    // Text wider than the line gets no blanks.
    const double blanks = std::nearbyint((width - text.size()) / 2.0);
    return QString(blanks > 0 ? int(blanks) : 0, QLatin1Char(' ')) + text;
}

class ClassicLines
{
public:
    // Holds references to the sheet and layout, so both must outlive the object. ClassicSheetLines
    // uses it within one expression.
    ClassicLines(const Recibo &sheet, const ClassicLayout &layout) : m_sheet(sheet), m_layout(layout) {}

    QStringList build()
    {
        // ModeloSimples wins over the other two flags and writes its own header instead of
        // header().
        if (m_layout.ModeloSimples) {
            simpleTable();
        } else {
            header();
            if (m_layout.emColunas)
                boxed();
            else if (m_layout.duasColunas)
                twoColumns();
            else
                plainList();
        }
        endBlock();
        return m_lines;
    }

private:
    void simpleTable();
    void header();
    void plainList();
    void twoColumns();
    void boxed();
    void endBlock();

    const Recibo &m_sheet;
    const ClassicLayout &m_layout;
    QStringList m_lines;
};

void ClassicLines::simpleTable()
{
    const QDate today = core::Clock::today();
    // The title centres on 44 characters, not the rule's 40. "Treino " plus the name is cut to 30
    // and padded to 31, so the date starts at column 32.
    m_lines << Rule << centred(m_sheet.Academia.toUpper(), 44) << Rule
            << (in((QStringLiteral("Treino ") + m_sheet.Treino.toUpper()).left(30), 31)
                + today.toString(QStringLiteral("dd/MM/yy")))
                   .toUpper()
            << m_sheet.Aluno.toUpper().left(44);
    if (!m_sheet.Professor.trimmed().isEmpty())
        m_lines << QStringLiteral("Prof ") + m_sheet.Professor.toUpper().left(38);
    // 28 characters for the name, then four 4-character headings in the order the rows below fill
    // them: time, series, repetitions, load.
    m_lines << Rule << in(QStringLiteral("EXERCICIO"), 28) + QStringLiteral("TPO SER REP CRG ") << Rule;
    // Each value is cut to 4 characters, so a load of "100kg" prints "100k".
    for (const ExercicioEspecifico &e : m_sheet.ExerciciosEspecificos)
        m_lines << in(e.Descricao, 28) + in(e.tempo, 4) + in(e.Series, 4) + in(e.Repeticoes, 4) + in(e.Carga, 4);
    m_lines << Rule;
}

void ClassicLines::header()
{
    // The date line is dd.MM.yy, plus " - PROF. " and the teacher when the teacher is not blank.
    // It is upper-cased and centred below.
    QString dateLine = core::Clock::today().toString(QStringLiteral("dd.MM.yy"));
    if (!m_sheet.Professor.trimmed().isEmpty())
        dateLine += QStringLiteral(" - PROF. ") + m_sheet.Professor;
    m_lines << Rule << centred(dateLine.toUpper(), 40) << Rule << centred(m_sheet.Aluno, 40)
            << centred(m_sheet.Treino, 40) << Rule;
    // The boxed layout gets a four-row legend that matches the rows boxed() writes. The other
    // layouts get a key to the C, S, R and T letters.
    if (m_layout.emColunas)
        m_lines << QStringLiteral("|EXERCÍCIO                |APARELHO        |")
                << QStringLiteral("|GRUPO   |TIPO            |TEMPO           |")
                << QStringLiteral("|CARGA   |SERIE           |REPETICOES      |")
                << QStringLiteral("|OBSERVACOES                               |");
    else
        m_lines << centred(QStringLiteral("C:CARGA          S:SERIES"), 40)
                << centred(QStringLiteral("R:REPETICOES     T:TEMPO "), 40);
    m_lines << Rule;
}

void ClassicLines::plainList()
{
    for (const ExercicioEspecifico &e : m_sheet.ExerciciosEspecificos) {
        m_lines << e.Descricao;
        // Empty values are skipped. An exercise with only a description and a load gives the
        // description, "C: " plus the load, and a rule. Group, equipment and type print without a
        // label.
        const std::pair<QString, QString> parts[] = {{{}, e.Grupo},
                                                     {{}, e.Equipamento},
                                                     {{}, e.Tipo},
                                                     {QStringLiteral("C: "), e.Carga},
                                                     {QStringLiteral("S: "), e.Series},
                                                     {QStringLiteral("R: "), e.Repeticoes},
                                                     {QStringLiteral("T: "), e.tempo},
                                                     {QStringLiteral("OBS: "), e.Observacao}};
        for (const auto &[label, value] : parts)
            if (!value.isEmpty())
                m_lines << label + value;
        m_lines << Rule;
    }
}

void ClassicLines::twoColumns()
{
    QList<ExercicioEspecifico> exercises = m_sheet.ExerciciosEspecificos;
    // An odd count gets an empty exercise appended, so each pass has a right column. That side
    // prints blanks and bare labels.
    if (exercises.size() % 2 != 0)
        exercises.append(ExercicioEspecifico{});
    // "C:" with w 17 gives 3 + 17 = 20 characters before the bar, and "OBS:" with 15 also gives
    // 20, matching the 20-wide description columns.
    const auto labelled = [](const QString &label, const QString &left, const QString &right, int w) {
        return label + QLatin1Char(' ') + in(left, w) + QLatin1Char('|')
               + (right.isEmpty() ? label : label + QLatin1Char(' ') + in(right, w));
    };
    for (qsizetype i = 0; i < exercises.size(); i += 2) {
        const ExercicioEspecifico &l = exercises.at(i);
        const ExercicioEspecifico &r = exercises.at(i + 1);
        m_lines << in(l.Descricao, 20) + QLatin1Char('|') + in(r.Descricao, 20)
                << in(l.Grupo, 20) + QLatin1Char('|') + in(r.Grupo, 20)
                << in(l.Equipamento, 20) + QLatin1Char('|') + in(r.Equipamento, 20)
                << in(l.Tipo, 20) + QLatin1Char('|') + in(r.Tipo, 20)
                << labelled(QStringLiteral("C:"), l.Carga, r.Carga, 17)
                << labelled(QStringLiteral("S:"), l.Series, r.Series, 17)
                << labelled(QStringLiteral("R:"), l.Repeticoes, r.Repeticoes, 17)
                << labelled(QStringLiteral("T:"), l.tempo, r.tempo, 17)
                << labelled(QStringLiteral("OBS:"), l.Observacao, r.Observacao, 15) << Rule;
    }
}

void ClassicLines::boxed()
{
    const QChar bar = QLatin1Char('|');
    for (const ExercicioEspecifico &e : m_sheet.ExerciciosEspecificos) {
        m_lines << bar + in(e.Descricao, 25) + bar + in(e.Equipamento, 16) + bar
                << bar + in(e.Grupo, 8) + bar + in(e.Tipo, 16) + bar + in(e.tempo, 16) + bar
                << bar + in(e.Carga, 8) + bar + in(e.Series, 16) + bar + in(e.Repeticoes, 16) + bar;
        // The loop runs size/42 + 1 times, so an 84-character observation takes three passes and
        // the third piece is all blanks. Blank pieces, including an empty observation's only
        // piece, are dropped.
        for (qsizetype piece = 0; piece <= e.Observacao.size() / 42; ++piece) {
            const QString part = in(e.Observacao.mid(piece * 42, 42), 42);
            if (part != QString(42, QLatin1Char(' ')))
                m_lines << part;
        }
        m_lines << Rule;
    }
}

void ClassicLines::endBlock()
{
    const QDate &reavaliacao = m_sheet.DataReavaliacao;
    // Only a valid date after 1900-01-01 is printed. A null date, or one on or before that day,
    // gives "REAVALIACAO NAO DEFINIDA".
    m_lines << (reavaliacao.isValid() && reavaliacao > QDate(1900, 1, 1)
                    ? QStringLiteral("REAVALIACAO: ") + reavaliacao.toString(QStringLiteral("dd/MM/yyyy"))
                    : QStringLiteral("REAVALIACAO NAO DEFINIDA"));
    if (!m_sheet.ObservacaoPrescricao.isEmpty())
        m_lines << QStringLiteral("OBS:") << m_sheet.ObservacaoPrescricao.split(QLatin1Char('@'));
}

} // namespace

QStringList ClassicSheetLines(const Recibo &sheet, const ClassicLayout &layout)
{
    return ClassicLines(sheet, layout).build();
}

bool ImprimirRecibo(const SheetPrinter &printer, const Recibo &sheet, const ClassicLayout &layout,
                    SheetPrinter::Landed landed)
{
    std::optional<SheetPrinter::Failure> failure;
    try {
        QStringList lines = ClassicSheetLines(sheet, layout);
        // A count of zero or less adds no lines.
        for (int extra = SheetPrinter::LinhasExtras(); extra > 0; --extra)
            lines << QStringLiteral(".");
        // print answers an immediate failure. Later news comes through the callback, which logs a
        // failure before passing it to landed.
        failure = printer.print(lines, SheetFont{},
                                [landed = std::move(landed)](const std::optional<SheetPrinter::Failure> &late) {
                                    if (late)
                                        core::logError(QStringLiteral("Imprimir"), late->text, late->number);
                                    if (landed)
                                        landed(late);
                                });
    } catch (const std::overflow_error &) {
        // An overflow_error thrown while building or printing is reported as failure 6,
        // "Overflow", through the same error path.
        failure = SheetPrinter::Failure{6, QStringLiteral("Overflow")};
    }
    if (failure) {
        core::logError(QStringLiteral("Imprimir"), failure->text, failure->number);
        core::MensagemErro(QStringLiteral("Erro: %1 - %2 na linha 0").arg(failure->number).arg(failure->text),
                           QStringLiteral("Erro de operação"));
    }
    // True when there was no immediate failure. A later failure reaches only the log and landed.
    return !failure;
}

} // namespace prescription
