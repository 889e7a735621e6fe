/*
 * Tests CfgLayoutTreino, which reads a bracketed layout setting into a font family, size and bold
 * flag for each bold item. It also tests ImprimirTextoTreino, which takes that layout from the
 * configurações_2 row and the extra-line count from the ini file, then prints into a PDF. The
 * failure cases must leave no file behind and add exactly one error-log line, which names the
 * routine.
 */
#include "PdfSheet.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "prescription/CfgLayoutTreino.h"
#include "prescription/TextSheetPrint.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

using prescription::CfgLayoutTreino;
using prescription::SheetPrinter;

TEST(CfgLayoutTreinoTest, FontOfEachPrinter)
{
    const struct
    {
        QString setting;
        QString family;
        int size;
        bool novoBold, cfgBold;
    } cases[] = {
        {QString(), QStringLiteral("courier new"), 8, false, false},
        {QStringLiteral("[ARIAL] [10] [40 COLUNAS] [NEGRITO]"), QStringLiteral("ARIAL"), 10, false, true},
        {QStringLiteral("[ARIAL] [10] [NEGRITO]"), QStringLiteral("ARIAL"), 10, true, false},
        {QStringLiteral("[NÃO SETAR FONTE] [NÃO SETAR TAMANHO]"), QStringLiteral("courier new"), 8, false, false},
        {QStringLiteral("[arial] [12]"), QStringLiteral("arial"), 12, false, false}};
    for (const auto &c : cases) {
        const CfgLayoutTreino layout(c.setting);
        // Family and size are the same for both items; only the bold flag depends on the item.
        for (const auto item : {CfgLayoutTreino::NovoBoldItem, CfgLayoutTreino::CfgBoldItem}) {
            const auto font = layout.font(item);
            EXPECT_EQ(font.family, c.family) << c.setting.toStdString();
            EXPECT_EQ(font.pointSize, c.size) << c.setting.toStdString();
            EXPECT_EQ(font.bold, item == CfgLayoutTreino::NovoBoldItem ? c.novoBold : c.cfgBold)
                << c.setting.toStdString();
        }
    }
}

class TextSheetPrintTest : public ::testing::Test
{
protected:
    TextSheetPrintTest()
    {
        // A single row, so the UPDATE without WHERE in setting() changes exactly that row. The
        // null layout starts at the defaults.
        db.insert(QStringLiteral("configurações_2"), {{QStringLiteral("CfgLayoutTreino"), QVariant()}});
    }
    void setting(const QString &layout) const
    {
        core::runQuery(QStringLiteral("UPDATE \"configurações_2\" SET CfgLayoutTreino = ?"), {layout});
    }
    bool print(CfgLayoutTreino::BoldItem item = CfgLayoutTreino::NovoBoldItem) const
    {
        // CRLF line ends and trailing spaces test how the text is split into lines.
        return prescription::ImprimirTextoTreino(printer, QStringLiteral("LINHA UM  \r\nLINHA DOIS\r\n"), item);
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    prescription_tests::PdfSheet pdf;
    SheetPrinter printer{pdf.target()};
};

TEST_F(TextSheetPrintTest, PrintsTheSheetThenTheExtraRuleLines)
{
    // Three extra lines show up below as three "----" rule lines after the sheet.
    core::GravaIni(core::GeneralSection, QStringLiteral("Linhas extras ao final"), QStringLiteral("3"));
    setting(QStringLiteral("[courier new] [8] [NEGRITO]"));
    ASSERT_TRUE(print());
    QStringList lines;
    for (const QString &line : pdf.text().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    EXPECT_EQ(lines, QStringList({QStringLiteral("LINHA UM"), QStringLiteral("LINHA DOIS"), QStringLiteral("----"),
                                  QStringLiteral("----"), QStringLiteral("----")}));
    EXPECT_TRUE(pdf.fonts().contains(QLatin1String("Mono-Bold"))) << pdf.fonts().toStdString();
}

TEST_F(TextSheetPrintTest, ASheetThatCannotPrintIsLoggedAndNotPrinted)
{
    const struct
    {
        QString layout;
        QString extraLines;
        CfgLayoutTreino::BoldItem item;
    } cases[] = {{QStringLiteral("[courier new] [DEZ]"), QString(), CfgLayoutTreino::NovoBoldItem},
                 {QString(), QStringLiteral("40000"), CfgLayoutTreino::CfgBoldItem}};
    for (const auto &c : cases) {
        setting(c.layout);
        core::GravaIni(core::GeneralSection, QStringLiteral("Linhas extras ao final"), c.extraLines);
        // Counted first, so the check below catches exactly one new log line per failed print.
        const qsizetype logged = folder.errorLog().size();
        EXPECT_FALSE(print(c.item));
        // No PDF file exists afterwards, so nothing partial was printed.
        EXPECT_FALSE(QFile::exists(pdf.path()));
        ASSERT_EQ(folder.errorLog().size(), logged + 1);
        EXPECT_TRUE(folder.errorLog().last().endsWith(c.item == CfgLayoutTreino::CfgBoldItem
                                                          ? QLatin1String(":: ImprimirTextoTreinoCfg")
                                                          : QLatin1String(":: ImprimirTextoTreino")))
            << folder.errorLog().last().toStdString();
    }
    // Both settings are reset, so the missing printer is the only cause of the last failure.
    setting({});
    core::GravaIni(core::GeneralSection, QStringLiteral("Linhas extras ao final"), QString());
    EXPECT_FALSE(prescription::ImprimirTextoTreino(SheetPrinter([] { return std::unique_ptr<QPrinter>(); }),
                                                   QStringLiteral("X"), CfgLayoutTreino::NovoBoldItem));
    // The log line begins with the failure number in parentheses, then its text.
    EXPECT_TRUE(folder.errorLog().last().startsWith(QStringLiteral("(-1) Impressora não definida!")))
        << folder.errorLog().last().toStdString();
}

} // namespace
