/*
 * Tests how a workout sheet (Recibo) is composed as fixed-width text lines in four layouts, and
 * how printing it behaves. The fixture builds one sheet with two exercises inside a station folder
 * with a fixed clock, and that clock supplies the printed date. The first two tests compare
 * ClassicSheetLines against literal lines, first for the example and then for overflowing, empty
 * and invalid fields. The print test sends the Simple layout to a PDF and reads it back. It also
 * checks that a missing printer raises exactly one error box and one log line.
 */
#include "PdfSheet.h"
#include "core/settings/ConfigStore.h"
#include "core/ModalSeam.h"
#include "prescription/ClassicSheet.h"
#include "prescription/ClassicSheetPrint.h"
#include "support/StationFolder.h"

#include <QDialog>
#include <QLabel>
#include <QPrinter>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using prescription::ClassicLayout;
using prescription::ClassicSheetLines;
using prescription::ExercicioEspecifico;
using prescription::Recibo;

// Converts to std::string so that a failed EXPECT_EQ prints each differing line as readable text.
std::vector<std::string> std_lines(const QStringList &lines)
{
    std::vector<std::string> result;
    for (const QString &line : lines)
        result.push_back(line.toStdString());
    return result;
}

// Boxed differs from TwoColumns only in its first flag, and Simple is the only layout that sets
// the third.
const ClassicLayout Plain{false, false, false};
const ClassicLayout TwoColumns{false, true, false};
const ClassicLayout Boxed{true, true, false};
const ClassicLayout Simple{false, false, true};

class ClassicSheetTest : public ::testing::Test
{
protected:
    // Every test starts from this sheet: two leg exercises, a reevaluation date and a two-part
    // observation.
    ClassicSheetTest()
    {
        sheet.Academia = QStringLiteral("ACADEMIA MODELO");
        sheet.Aluno = QStringLiteral("Ana Exemplo");
        sheet.Professor = QStringLiteral("Rui");
        sheet.Treino = QStringLiteral("B - Pernas");
        sheet.DataReavaliacao = QDate(2024, 4, 20);
        // The '@' separates lines of the observation. The end block shows this one as two lines
        // under OBS:.
        sheet.ObservacaoPrescricao = QStringLiteral("BEBER AGUA@ALONGAR");
        // Each exercise is nine fields. The first is the name and the last is the exercise's own
        // observation, which only the second exercise has.
        sheet.ExerciciosEspecificos = {{QStringLiteral("AGACHAMENTO"),
                                        QStringLiteral("PERNAS"),
                                        QStringLiteral("BARRA"),
                                        {},
                                        QStringLiteral("40KG"),
                                        QStringLiteral("3"),
                                        QStringLiteral("12"),
                                        {},
                                        {}},
                                       {QStringLiteral("LEG PRESS"),
                                        QStringLiteral("PERNAS"),
                                        QStringLiteral("LEG PRESS 45"),
                                        {},
                                        QStringLiteral("100"),
                                        QStringLiteral("4"),
                                        QStringLiteral("10"),
                                        {},
                                        QStringLiteral("PES AFASTADOS")}};
    }
    // Recomposed on each call, so a test can change the sheet and then read the new lines.
    QStringList lines(const ClassicLayout &layout) const { return ClassicSheetLines(sheet, layout); }

    // The fixed clock is why the header and Simple's title line can be written as literals.
    testing_support::StationFolder folder{QDateTime(QDate(2024, 3, 5), QTime(10, 0))};
    Recibo sheet;
};

// Plain, TwoColumns and Boxed all start with this header: a 40-character rule, the date with the
// teacher, the member and the workout. Simple has its own header instead.
const QStringList Header{QStringLiteral("----------------------------------------"),
                         QStringLiteral("          05.03.24 - PROF. RUI"),
                         QStringLiteral("----------------------------------------"),
                         QStringLiteral("              Ana Exemplo"),
                         QStringLiteral("               B - Pernas"),
                         QStringLiteral("----------------------------------------")};
// Only Plain and TwoColumns print this legend of the one-letter labels.
const QStringList Legend{QStringLiteral("        C:CARGA          S:SERIES"),
                         QStringLiteral("        R:REPETICOES     T:TEMPO "),
                         QStringLiteral("----------------------------------------")};
// Every layout ends with this block: the reevaluation date, then the observation split at each
// '@'.
const QStringList EndBlock{QStringLiteral("REAVALIACAO: 20/04/2024"), QStringLiteral("OBS:"),
                           QStringLiteral("BEBER AGUA"), QStringLiteral("ALONGAR")};

TEST_F(ClassicSheetTest, ExampleInEachLayout)
{
    const QStringList plain{QStringLiteral("AGACHAMENTO"),
                            QStringLiteral("PERNAS"),
                            QStringLiteral("BARRA"),
                            QStringLiteral("C: 40KG"),
                            QStringLiteral("S: 3"),
                            QStringLiteral("R: 12"),
                            QStringLiteral("----------------------------------------"),
                            QStringLiteral("LEG PRESS"),
                            QStringLiteral("PERNAS"),
                            QStringLiteral("LEG PRESS 45"),
                            QStringLiteral("C: 100"),
                            QStringLiteral("S: 4"),
                            QStringLiteral("R: 10"),
                            QStringLiteral("OBS: PES AFASTADOS"),
                            QStringLiteral("----------------------------------------")};
    EXPECT_EQ(std_lines(lines(Plain)), std_lines(Header + Legend + plain + EndBlock));

    // Exercises are paired side by side in 20-character columns separated by '|'. The right half
    // of the T: line is not padded. The first exercise has no observation, so it shows a bare
    // OBS:.
    const QStringList two{QStringLiteral("AGACHAMENTO         |LEG PRESS           "),
                          QStringLiteral("PERNAS              |PERNAS              "),
                          QStringLiteral("BARRA               |LEG PRESS 45        "),
                          QStringLiteral("                    |                    "),
                          QStringLiteral("C: 40KG             |C: 100              "),
                          QStringLiteral("S: 3                |S: 4                "),
                          QStringLiteral("R: 12               |R: 10               "),
                          QStringLiteral("T:                  |T:"),
                          QStringLiteral("OBS:                |OBS: PES AFASTADOS  "),
                          QStringLiteral("----------------------------------------")};
    EXPECT_EQ(std_lines(lines(TwoColumns)), std_lines(Header + Legend + two + EndBlock));

    // Boxed prints a four-line key to its cells, then each exercise as three boxed rows under a
    // rule. An exercise's observation gets its own unboxed line.
    const QStringList boxed{QStringLiteral("|EXERCÍCIO                |APARELHO        |"),
                            QStringLiteral("|GRUPO   |TIPO            |TEMPO           |"),
                            QStringLiteral("|CARGA   |SERIE           |REPETICOES      |"),
                            QStringLiteral("|OBSERVACOES                               |"),
                            QStringLiteral("----------------------------------------"),
                            QStringLiteral("|AGACHAMENTO              |BARRA           |"),
                            QStringLiteral("|PERNAS  |                |                |"),
                            QStringLiteral("|40KG    |3               |12              |"),
                            QStringLiteral("----------------------------------------"),
                            QStringLiteral("|LEG PRESS                |LEG PRESS 45    |"),
                            QStringLiteral("|PERNAS  |                |                |"),
                            QStringLiteral("|100     |4               |10              |"),
                            QStringLiteral("PES AFASTADOS                             "),
                            QStringLiteral("----------------------------------------")};
    EXPECT_EQ(std_lines(lines(Boxed)), std_lines(Header + boxed + EndBlock));

    // Simple has no teacher header and no legend. It opens with the academy, an upper-case title
    // line with the date, and one row per exercise under TPO SER REP CRG.
    const QStringList simple{QStringLiteral("----------------------------------------"),
                             QStringLiteral("              ACADEMIA MODELO"),
                             QStringLiteral("----------------------------------------"),
                             QStringLiteral("TREINO B - PERNAS              05/03/24"),
                             QStringLiteral("ANA EXEMPLO"),
                             QStringLiteral("Prof RUI"),
                             QStringLiteral("----------------------------------------"),
                             QStringLiteral("EXERCICIO                   TPO SER REP CRG "),
                             QStringLiteral("----------------------------------------"),
                             QStringLiteral("AGACHAMENTO                     3   12  40KG"),
                             QStringLiteral("LEG PRESS                       4   10  100 "),
                             QStringLiteral("----------------------------------------")};
    EXPECT_EQ(std_lines(lines(Simple)), std_lines(simple + EndBlock));
}

TEST_F(ClassicSheetTest, EdgeCases)
{
    // Names of 41 and 42 characters, wider than the 40-character rule, come back whole, neither
    // cut nor centred.
    sheet.Aluno = QString(41, QLatin1Char('N'));
    EXPECT_EQ(lines(Plain).at(3), sheet.Aluno);
    sheet.Aluno = QString(42, QLatin1Char('N'));
    EXPECT_EQ(lines(Plain).at(3), sheet.Aluno);
    // A 46-character academy name is also kept whole in Simple's banner.
    sheet.Academia = QString(46, QLatin1Char('G'));
    EXPECT_EQ(lines(Simple).at(1), sheet.Academia);
    // The title line stays 39 characters wide: "TREINO " (7) plus the workout cut to 23 plus a
    // blank plus the 8-character date.
    sheet.Treino = QString(40, QLatin1Char('T'));
    EXPECT_EQ(lines(Simple).at(3),
              QStringLiteral("TREINO ") + QString(23, QLatin1Char('T')) + QStringLiteral(" 05/03/24"));

    // Two '@' in a row give an empty line between A and B. An invalid date replaces the date line
    // with REAVALIACAO NAO DEFINIDA.
    sheet.ObservacaoPrescricao = QStringLiteral("A@@B");
    sheet.DataReavaliacao = QDate();
    const QStringList end{QStringLiteral("REAVALIACAO NAO DEFINIDA"), QStringLiteral("OBS:"), QStringLiteral("A"),
                          QString(), QStringLiteral("B")};
    EXPECT_EQ(lines(Plain).mid(lines(Plain).size() - 5), end);

    // A third exercise with only a name starts a new pair row with an empty right column. Four
    // rows below its name line, both columns still print their labels, and the right side is left
    // unpadded.
    sheet.ExerciciosEspecificos.append({QStringLiteral("REMADA"), {}, {}, {}, {}, {}, {}, {}, {}});
    const QStringList twoColumns = lines(TwoColumns);
    const qsizetype third = twoColumns.indexOf(QStringLiteral("REMADA              |                    "));
    ASSERT_GE(third, 0);
    EXPECT_EQ(twoColumns.mid(third + 4, 5),
              QStringList({QStringLiteral("C:                  |C:"), QStringLiteral("S:                  |S:"),
                           QStringLiteral("R:                  |R:"), QStringLiteral("T:                  |T:"),
                           QStringLiteral("OBS:                |OBS:")}));

    // Boxed observations are cut into 42-character lines. The 100 b's become 42 + 42 + 16, and the
    // last piece is padded with 26 blanks to 42.
    sheet.ExerciciosEspecificos = {{QStringLiteral("X"), {}, {}, {}, {}, {}, {}, {}, QString(42, QLatin1Char('a'))},
                                   {QStringLiteral("Y"), {}, {}, {}, {}, {}, {}, {}, QString(100, QLatin1Char('b'))}};
    const QStringList boxed = lines(Boxed);
    EXPECT_EQ(boxed.count(QString(42, QLatin1Char('a'))), 1);
    EXPECT_EQ(boxed.count(QString(42, QLatin1Char('b'))), 2);
    EXPECT_EQ(boxed.count(QString(16, QLatin1Char('b')) + QString(26, QLatin1Char(' '))), 1);

    // With no exercises and no observation, the OBS: lines are gone. The invalid date set above
    // still gives the closing line.
    sheet.ExerciciosEspecificos.clear();
    sheet.ObservacaoPrescricao.clear();
    for (const ClassicLayout &layout : {Plain, TwoColumns, Boxed})
        EXPECT_EQ(lines(layout).mid(lines(layout).size() - 2),
                  QStringList({QStringLiteral("----------------------------------------"),
                               QStringLiteral("REAVALIACAO NAO DEFINIDA")}));
    // Simple keeps its column heading, then shows two rules with nothing between them.
    EXPECT_EQ(lines(Simple).mid(lines(Simple).size() - 4),
              QStringList({QStringLiteral("EXERCICIO                   TPO SER REP CRG "),
                           QStringLiteral("----------------------------------------"),
                           QStringLiteral("----------------------------------------"),
                           QStringLiteral("REAVALIACAO NAO DEFINIDA")}));
}

// Each case sets the extra-lines setting and prints Simple to the PDF. A number adds that many "."
// lines after the sheet, while text or an empty value adds none.
TEST_F(ClassicSheetTest, PrintsWithExtraDotLinesOrShowsTheError)
{
    prescription_tests::PdfSheet pdf;
    const struct
    {
        QString extra;
        int dots;
    } cases[] = {{QStringLiteral("3"), 3}, {QStringLiteral("ABC"), 0}, {QString(), 0}};
    // The same PDF file is rewritten on each pass, so the text read back belongs to this case
    // only.
    for (const auto &c : cases) {
        core::GravaIni(core::GeneralSection, QStringLiteral("Linhas extras ao final"), c.extra);
        ASSERT_TRUE(prescription::ImprimirRecibo(prescription::SheetPrinter(pdf.target()), sheet, Simple));
        // pdftotext places words by their position, so runs of blanks are compared as one.
        QStringList read;
        for (const QString &line : pdf.text().split(QLatin1Char('\n')))
            if (!line.simplified().isEmpty())
                read.append(line.simplified());
        QStringList composed;
        for (const QString &line : lines(Simple))
            if (!line.simplified().isEmpty())
                composed.append(line.simplified());
        // The text read back must be the composed sheet's non-blank lines, followed by the case's
        // dot lines.
        EXPECT_EQ(read, composed + QStringList(c.dots, QStringLiteral("."))) << c.extra.toStdString();
    }
    // The pdffonts listing must name a Mono font, so the columns composed in fixed width stay
    // aligned on paper.
    EXPECT_TRUE(pdf.fonts().contains(QLatin1String("Mono"))) << pdf.fonts().toStdString();

    QStringList boxes;
    // Replaces the modal dialog with a callback that records the LblTexto text and answers 1, so
    // the error box never blocks the test.
    core::setModalAnswerer([&boxes](QDialog &dialog) {
        boxes.append(dialog.findChild<QLabel *>(QStringLiteral("LblTexto"))->text());
        return 1;
    });
    // A factory that yields no printer makes ImprimirRecibo return false after showing one error
    // box.
    EXPECT_FALSE(prescription::ImprimirRecibo(prescription::SheetPrinter([] { return std::unique_ptr<QPrinter>(); }),
                                              sheet, Plain));
    // Cleared because the answerer captures boxes by reference and would otherwise outlive this
    // test.
    core::setModalAnswerer({});
    EXPECT_EQ(boxes, QStringList(QStringLiteral("Erro: -1 - Impressora não definida! na linha 0")))
        << boxes.join(QLatin1Char('\n')).toStdString();
    // Exactly one log line, from the print routine, carries the same message as the box.
    const QStringList logged = folder.errorLog().filter(QStringLiteral(":: Imprimir"));
    ASSERT_EQ(logged.size(), 1) << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logged.first().contains(QStringLiteral("Impressora não definida!"))) << logged.first().toStdString();
}

} // namespace
