#include "PdfSheet.h"
#include "support/StationFolder.h"

#include <QPrinter>
#include <gtest/gtest.h>

using prescription::SheetFont;
using prescription::SheetPrinter;

namespace {

QStringList trimmedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString kept = line.trimmed();
        if (!kept.isEmpty())
            lines.append(kept);
    }
    return lines;
}

TEST(SheetPrinterTest, PrintsTheLinesInOrderInAMonospacedFace)
{
    prescription_tests::PdfSheet pdf;
    const QStringList lines{QStringLiteral("----------------------------------------"),
                            QStringLiteral("AGACHAMENTO         |LEG PRESS"), QStringLiteral("C: 40KG   "),
                            QStringLiteral("REAVALIACAO NAO DEFINIDA")};
    EXPECT_FALSE(SheetPrinter(pdf.target()).print(lines, SheetFont{}));
    EXPECT_EQ(trimmedLines(pdf.text()), QStringList({lines[0], lines[1], QStringLiteral("C: 40KG"), lines[3]}));
    const QString fonts = pdf.fonts();
    EXPECT_TRUE(fonts.contains(QLatin1String("Mono"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QLatin1String("Bold"))) << fonts.toStdString();
}

TEST(SheetPrinterTest, BoldFontPrintsInABoldFace)
{
    prescription_tests::PdfSheet pdf;
    EXPECT_FALSE(SheetPrinter(pdf.target()).print({QStringLiteral("TREINO A")}, SheetFont{{}, 10, true}));
    EXPECT_TRUE(pdf.fonts().contains(QLatin1String("Bold"))) << pdf.fonts().toStdString();
}

TEST(SheetPrinterTest, ALongSheetGoesOnToTheNextPage)
{
    prescription_tests::PdfSheet pdf;
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("LINHA %1").arg(i));
    EXPECT_FALSE(SheetPrinter(pdf.target()).print(lines, SheetFont{}));
    const QString text = pdf.text();
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages.first().contains(QLatin1String("LINHA 1\n")));
    EXPECT_TRUE(pages.last().contains(QLatin1String("LINHA 200")));
    EXPECT_EQ(trimmedLines(text), lines);
}

TEST(SheetPrinterTest, NoPrinterIsErrorMinusOne)
{
    const auto failure = SheetPrinter([] { return std::unique_ptr<QPrinter>(); }).print({QStringLiteral("X")}, {});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, -1);
    EXPECT_EQ(failure->text, QStringLiteral("Impressora não definida!"));
}

TEST(SheetPrinterTest, AQueueThatDoesNotExistIsNoPrinter)
{
    testing_support::StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora=Fila inexistente")});
    EXPECT_EQ(SheetPrinter::configuredPrinter(), nullptr);
}

TEST(SheetPrinterTest, APrinterNameEndingInPdfIsAFileInEitherSeparator)
{
    testing_support::StationFolder folder;
    for (const QString &name : {QStringLiteral("{app.path}/treino.pdf"), QStringLiteral("{app.path}\\Treino.PDF")}) {
        folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora=") + name});
        EXPECT_FALSE(SheetPrinter().print({QStringLiteral("TREINO A")}, SheetFont{})) << name.toStdString();
    }
    EXPECT_TRUE(folder.readFile(QStringLiteral("treino.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(folder.readFile(QStringLiteral("Treino.PDF")).startsWith("%PDF"));

    // A folder that cannot be written is a printer fault.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Nome da impressora={app.path}/falta/treino.pdf")});
    const auto failure = SheetPrinter().print({QStringLiteral("TREINO A")}, SheetFont{});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, SheetPrinter::PrinterFaultNumber);
}

} // namespace
