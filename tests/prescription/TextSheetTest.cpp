/*
 * Pins the text workout sheet built by MontaTextoTreino character for character: banners, gym
 * name, header, exercise blocks and notes. Every non-empty line is padded to the layout width and
 * ends with CRLF. The fixture fills a database with a gym, sheet settings and one member, with
 * today at 10 March 2025, and loads ListET with three exercises, the last two a biset pair. Each
 * test changes one setting, member column or input field and compares the result with expected
 * line lists. Line breaking, the width and bold flags read from CfgLayoutTreino, and the banner
 * date windows are each checked through tables of cases.
 */
#include "core/Clock.h"
#include "core/database/Database.h"
#include "prescription/CfgLayoutTreino.h"
#include "prescription/TextSheet.h"
#include "prescription/WorkTables.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using prescription::CfgLayoutTreino;
using prescription::MontaTextoTreino;
using prescription::QuebraLinhas;
using prescription::TextSheetInput;
using prescription::TextSheetOptions;
using prescription::WorkTables;
using testing_support::Row;

// Code used for both the alunos row and the sheet input; a code with no row yields an empty sheet.
constexpr qint64 Member = 7;

// Joins with CRLF and ends the last line with one too, matching the sheet: {"A","B"} gives
// "A\r\nB\r\n".
QString sheetOf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A sheet's text as std::string lines, so a failure shows the lines that differ.
std::vector<std::string> linesOf(const QString &text)
{
    std::vector<std::string> lines;
    // Splitting at "\n" alone leaves each line's '\r' in place and adds an empty element after the
    // final CRLF; both sides of a comparison are split the same way.
    for (const QString &line : text.split(QStringLiteral("\n")))
        lines.push_back(line.toStdString());
    return lines;
}

// Lines padded to the width, as the sheet prints them; an empty line stays empty.
QStringList padded(const QStringList &lines, int width)
{
    QStringList result;
    for (const QString &line : lines)
        result.append(line.isEmpty() ? line : line.leftJustified(width));
    return result;
}

// Today is 10 March 2025; the member and gym of the worked example, group lines on.
class TextSheetTest : public ::testing::Test
{
protected:
    TextSheetTest()
    {
        // The company name has blanks around it; the sheet shows it trimmed, upper case and
        // centred, with (42 − 16) / 2 = 13 leading blanks.
        db.insert(QStringLiteral("licença"), {{QStringLiteral("empresa"), QStringLiteral(" Academia Exemplo ")}});
        // An empty layout gives the default widths, the header is full, and group lines are on, so
        // each exercise shows its "G:" line.
        db.insert(QStringLiteral("configurações_2"), {{QStringLiteral("CfgLayoutTreino"), QString()},
                                                      {QStringLiteral("TreinoCabReduzido"), 0},
                                                      {QStringLiteral("IncluirGrupoTreino"), 1}});
        // The plan due date of 5 March is before today, so every default sheet opens with the
        // MATRICULA VENCIDA banner; the July birthday lies outside the birthday window.
        member({});
        // The first five cells are order, biset sub, name, group and equipment; the seventh to
        // ninth fill C, S and R; the last is the braced note. A "-" leaves the field out.
        exercise({QStringLiteral("01"), QStringLiteral("-"), QStringLiteral("SUPINO RETO COM BARRA"),
                  QStringLiteral("PEITO"), QStringLiteral("BANCO RETO"), QStringLiteral("-"), QStringLiteral("30 KG"),
                  QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("-"), QStringLiteral("-")});
        // Subs 1 and 2 make 02.1 and 02.2 a biset: the first is followed by a right-aligned {+}
        // line instead of a rule.
        exercise({QStringLiteral("02.1"), QStringLiteral("1"), QStringLiteral("ROSCA DIRETA"), QStringLiteral("BICEPS"),
                  QStringLiteral("BARRA W"), QStringLiteral("-"), QStringLiteral("15 KG"), QStringLiteral("3"),
                  QStringLiteral("12"), QStringLiteral("-"), QStringLiteral("SEM BALANCO")});
        exercise({QStringLiteral("02.2"), QStringLiteral("2"),
                  QStringLiteral("TRICEPS NA POLIA COM CORDA ATE A EXAUSTAO"), QStringLiteral("TRICEPS"),
                  QStringLiteral("POLIA"), QStringLiteral("-"), QStringLiteral("20 KG"), QStringLiteral("3"),
                  QStringLiteral("12"), QStringLiteral("-"), QStringLiteral("-")});
    }

    // Replaces the single alunos row with the defaults, each change applied by column name; a
    // column not among the defaults, such as VctoTurmas, is appended.
    void member(const Row &changes)
    {
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        Row row{{QStringLiteral("Codigo"), Member},
                {QStringLiteral("Nome"), QStringLiteral("Aluno de Exemplo com Nome Muito Longo")},
                {QStringLiteral("vctoPlano"), QStringLiteral("2025-03-05")},
                {QStringLiteral("DataNasc"), QStringLiteral("1990-07-01")}};
        for (const auto &change : changes) {
            const auto found =
                std::find_if(row.begin(), row.end(), [&](const auto &cell) { return cell.first == change.first; });
            if (found != row.end())
                found->second = change.second;
            else
                row.push_back(change);
        }
        db.insert(QStringLiteral("alunos"), row);
    }
    void exercise(const QStringList &cells) { tables.ListET.addRow() = cells; }
    // Updates every row of configurações_2; the column name is spliced into the SQL text while the
    // value is bound.
    void setting(const QString &column, const QVariant &value) const
    {
        core::runQuery(QStringLiteral("UPDATE \"configurações_2\" SET %1 = ?").arg(column), {value});
    }
    QString sheet(const TextSheetOptions &options = {}) const
    {
        return MontaTextoTreino(input, tables.ListET, options);
    }
    // The banner lines at the top of the sheet: the starred texts.
    QStringList banners(const TextSheetOptions &options = {}) const
    {
        QStringList found;
        for (QString line : sheet(options).split(QStringLiteral("\r\n")))
            if (line.startsWith(QLatin1Char('*')) && line.contains(QLatin1Char(' ')))
                found.append(line.remove(QLatin1Char('*')).trimmed());
        return found;
    }

    testing_support::StationFolder folder{QDateTime(QDate(2025, 3, 10), QTime(10, 0))};
    testing_support::TestDatabase db;
    WorkTables tables;
    // The validity is given as dd-MM-yyyy and prints as 31-05-25, the '@' in the notes prints as a
    // blank, and 03/12 sits right-aligned on the OBJ line.
    TextSheetInput input{Member,
                         QStringLiteral("31-05-2025"),
                         QStringLiteral("INSTRUTOR UM"),
                         QStringLiteral("HIPERTROFIA"),
                         QStringLiteral("BEBER AGUA DURANTE O TREINO@ALONGAR NO FINAL"),
                         QStringLiteral("03/12"),
                         QStringLiteral("TREINO A - SUPERIORES")};
};

// The banner is framed to 42 columns: 28 letters plus two blanks leave 12 stars, six on each side.
// A blank line, left unpadded, separates it from the gym name.
const QStringList ExampleTop{QStringLiteral("******************************************"),
                             QStringLiteral("****** MATRICULA VENCIDA 05-03-2025 ******"),
                             QStringLiteral("******************************************"),
                             QString(),
                             QStringLiteral("------------------------------------------"),
                             QStringLiteral("             ACADEMIA EXEMPLO"),
                             QStringLiteral("------------------------------------------")};

// The name is cut to 27 characters so that it plus " DATA: 10-03-25" (15) fills 42; PROF and VAL,
// and OBJ and the counter, sit at the two edges.
const QStringList ExampleFullHeader{QStringLiteral("ALUNO DE EXEMPLO COM NOME M DATA: 10-03-25"),
                                    QStringLiteral("PROF: INSTRUTOR UM           VAL: 31-05-25"),
                                    QStringLiteral("------------------------------------------"),
                                    QStringLiteral("OBJ: HIPERTROFIA                     03/12"),
                                    QStringLiteral("------------------------------------------"),
                                    QStringLiteral("          VENCIMENTO: 05-03-2025"),
                                    QStringLiteral("------------------------------------------"),
                                    QStringLiteral("(ORDEM) DESCRICAO DO EXERCICIO"),
                                    QStringLiteral("G: GRUPO"),
                                    QStringLiteral("E: EQUIPAMENTO | S: SERIES | R: REPETICOES"),
                                    QStringLiteral("C: CARGA       | T: TEMPO"),
                                    QStringLiteral("{OBSERVACOES}"),
                                    QStringLiteral("------------------------------------------")};

// "(02.2) TRICEPS NA POLIA COM CORDA ATE A" has 39 characters, and adding " EXAUSTAO" would make
// 48, so the line wraps. The notes wrap the same way: 38 characters, and " FINAL" would make 44.
const QStringList ExampleBody{QStringLiteral("          TREINO A - SUPERIORES"),
                              QStringLiteral("------------------------------------------"),
                              QStringLiteral("(01) SUPINO RETO COM BARRA"),
                              QStringLiteral("G: PEITO"),
                              QStringLiteral("E: BANCO RETO S: 3 R: 10 C: 30 KG"),
                              QStringLiteral("------------------------------------------"),
                              QStringLiteral("(02.1) ROSCA DIRETA"),
                              QStringLiteral("G: BICEPS"),
                              QStringLiteral("E: BARRA W S: 3 R: 12 C: 15 KG"),
                              QStringLiteral("{SEM BALANCO}"),
                              QStringLiteral("                                       {+}"),
                              QStringLiteral("(02.2) TRICEPS NA POLIA COM CORDA ATE A"),
                              QStringLiteral("EXAUSTAO"),
                              QStringLiteral("G: TRICEPS"),
                              QStringLiteral("E: POLIA S: 3 R: 12 C: 20 KG"),
                              QStringLiteral("------------------------------------------"),
                              QStringLiteral("BEBER AGUA DURANTE O TREINO ALONGAR NO"),
                              QStringLiteral("FINAL"),
                              QStringLiteral("------------------------------------------")};

// The whole default sheet: top, full header and body, every non-empty line padded to 42.
TEST_F(TextSheetTest, WorkedExampleByteForByte)
{
    EXPECT_EQ(linesOf(sheet()), linesOf(sheetOf(padded(ExampleTop + ExampleFullHeader + ExampleBody, 42))));
}

TEST_F(TextSheetTest, ReducedHeaderKeepsNameAndObjectiveOnly)
{
    // The reduced header keeps the full, uncut name on its own line and the OBJ line, and drops
    // PROF, DATA, VAL, the due line and the legend.
    setting(QStringLiteral("TreinoCabReduzido"), 1);
    const QStringList reduced{QStringLiteral("ALUNO DE EXEMPLO COM NOME MUITO LONGO"),
                              QStringLiteral("------------------------------------------"),
                              QStringLiteral("OBJ: HIPERTROFIA                     03/12"),
                              QStringLiteral("------------------------------------------")};
    EXPECT_EQ(linesOf(sheet()), linesOf(sheetOf(padded(ExampleTop + reduced + ExampleBody, 42))));
}

// At width 10, "AAAAA BBBB" fits exactly, while "AAAAA BBBBB" is 11, so the break falls at the
// blank before it. A run with no blank is cut at 10 characters, the blank at a break is dropped,
// and empty input still yields one line of ten blanks.
TEST(QuebraLinhasTest, BreaksAtTheLastBlankThatFits)
{
    const struct
    {
        const char *text;
        QStringList lines;
    } cases[] = {{"AAAAA BBBB CCCCC", {"AAAAA BBBB", "CCCCC"}},   {"AAAAA BBBBB CCCCC", {"AAAAA", "BBBBB", "CCCCC"}},
                 {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJ", "KLMNOP"}},  {"A BCDEFGHIJKLMNOP", {"A", "BCDEFGHIJK", "LMNOP"}},
                 {"ABCDEFGHIJ KLMNOP", {"ABCDEFGHIJ", "KLMNOP"}}, {"", {"          "}}};
    for (const auto &c : cases)
        EXPECT_EQ(QuebraLinhas(QString::fromLatin1(c.text), 10), sheetOf(padded(c.lines, 10))) << c.text;
}

TEST_F(TextSheetTest, LayoutSettingGivesWidthAndBold)
{
    // Width is the first line's length up to its '\r'. An empty setting gives 42 for the plain
    // sheet and 44 with the first option set. A third bracket "N COLUNAS", with blanks inside
    // allowed, gives N to both; written alone or in lower case it is ignored. NEGRITO as third
    // bracket sets NovoBoldItem bold; as fourth, after the columns, it sets CfgBoldItem.
    const struct
    {
        QString setting;
        int novoWidth, cfgWidth;
        bool novoBold, cfgBold;
    } cases[] = {{QString(), 42, 44, false, false},
                 {QStringLiteral("[courier new] [8] [48 COLUNAS]"), 48, 48, false, false},
                 {QStringLiteral("[courier new] [8] [ 48 COLUNAS ]"), 48, 48, false, false},
                 {QStringLiteral("[courier new] [8] [48 COLUNAS] [NEGRITO]"), 48, 48, false, true},
                 {QStringLiteral("[courier new] [8] [NEGRITO]"), 42, 44, true, false},
                 {QStringLiteral("[48 COLUNAS]"), 42, 44, false, false},
                 {QStringLiteral("[courier new] [8] [48 colunas]"), 42, 44, false, false}};
    for (const auto &c : cases) {
        setting(QStringLiteral("CfgLayoutTreino"), c.setting);
        EXPECT_EQ(sheet().indexOf(QLatin1Char('\r')), c.novoWidth) << c.setting.toStdString();
        EXPECT_EQ(sheet({true}).indexOf(QLatin1Char('\r')), c.cfgWidth) << c.setting.toStdString();
        const CfgLayoutTreino layout(c.setting);
        EXPECT_EQ(layout.font(CfgLayoutTreino::NovoBoldItem).bold, c.novoBold) << c.setting.toStdString();
        EXPECT_EQ(layout.font(CfgLayoutTreino::CfgBoldItem).bold, c.cfgBold) << c.setting.toStdString();
    }
}

TEST_F(TextSheetTest, BannersFollowTheirWindowsAndStackInOrder)
{
    const auto exam = [this](const QString &validity) {
        core::runQuery(QStringLiteral("DELETE FROM ExameMedico"));
        db.insert(QStringLiteral("ExameMedico"),
                  {{QStringLiteral("CodAluno"), Member}, {QStringLiteral("DataValidade"), validity}});
    };
    // A null plan date keeps the due banner off while exams and birthdays are checked.
    member({{QStringLiteral("vctoPlano"), QVariant()}});
    // An exam valid today reads VENCE and one valid until yesterday reads VENCIDO; two months back
    // or a month ahead gives no banner. The sheet with the first option set shows no banner in any
    // case.
    const struct
    {
        QString validity;
        QStringList expected;
    } exams[] = {{QStringLiteral("2025-03-10"), {QStringLiteral("EXAME MEDICO VENCE EM 10-03-2025")}},
                 {QStringLiteral("2025-03-09"), {QStringLiteral("EXAME MEDICO VENCIDO EM 09-03-2025")}},
                 {QStringLiteral("2025-01-10"), {}},
                 {QStringLiteral("2025-04-10"), {}}};
    for (const auto &c : exams) {
        exam(c.validity);
        EXPECT_EQ(banners(), c.expected) << c.validity.toStdString();
        EXPECT_EQ(banners({true}), QStringList()) << c.validity.toStdString();
    }
    core::runQuery(QStringLiteral("DELETE FROM ExameMedico"));

    // A birthday shows from three days before to three days after: 13 and 7 March show, 14 and 6
    // March do not. The test also expects no banner for 31 December seen on 2 January, and none
    // for a 29 February birthday on 29 February 2024.
    const struct
    {
        QDate today;
        QString born;
        bool shown;
    } birthdays[] = {{QDate(2025, 3, 10), QStringLiteral("1990-03-13"), true},
                     {QDate(2025, 3, 10), QStringLiteral("1990-03-07"), true},
                     {QDate(2025, 3, 10), QStringLiteral("1990-03-14"), false},
                     {QDate(2025, 3, 10), QStringLiteral("1990-03-06"), false},
                     {QDate(2025, 1, 2), QStringLiteral("1990-12-31"), false},
                     {QDate(2024, 2, 29), QStringLiteral("1992-02-29"), false}};
    for (const auto &c : birthdays) {
        core::Clock::setFixed(QDateTime(c.today, QTime(10, 0)));
        member({{QStringLiteral("vctoPlano"), QVariant()}, {QStringLiteral("DataNasc"), c.born}});
        EXPECT_EQ(banners().size(), c.shown ? 1 : 0) << c.born.toStdString();
    }
    // The clock goes back to 10 March so that the due-date cases measure from it.
    core::Clock::setFixed(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));

    // PROXIMO VENCIMENTO shows from today to 30 days ahead, so 9 April shows and 10 April does
    // not. Any date before today, even a year back, gives MATRICULA VENCIDA. When VctoTurmas is
    // set, its date is the one shown, whether the plan date is today or null.
    const struct
    {
        QVariant plan, classes;
        QString expected;
    } dues[] = {
        {QStringLiteral("2025-03-10"), {}, QStringLiteral("PROXIMO VENCIMENTO 10-03-2025")},
        {QStringLiteral("2025-04-09"), {}, QStringLiteral("PROXIMO VENCIMENTO 09-04-2025")},
        {QStringLiteral("2025-04-10"), {}, QString()},
        {QStringLiteral("2025-03-09"), {}, QStringLiteral("MATRICULA VENCIDA 09-03-2025")},
        {QStringLiteral("2024-03-10"), {}, QStringLiteral("MATRICULA VENCIDA 10-03-2024")},
        {QStringLiteral("2025-03-10"), QStringLiteral("2025-03-20"), QStringLiteral("PROXIMO VENCIMENTO 20-03-2025")},
        {{}, QStringLiteral("2025-03-20"), QStringLiteral("PROXIMO VENCIMENTO 20-03-2025")}};
    for (const auto &c : dues) {
        member({{QStringLiteral("vctoPlano"), c.plan}, {QStringLiteral("VctoTurmas"), c.classes}});
        EXPECT_EQ(banners(), c.expected.isEmpty() ? QStringList() : QStringList{c.expected})
            << c.expected.toStdString();
    }

    // An exam due in two days, a birthday yesterday and an overdue plan stack in that order, all
    // above the gym name.
    exam(QStringLiteral("2025-03-12"));
    member({{QStringLiteral("DataNasc"), QStringLiteral("1990-03-11")}});
    EXPECT_EQ(banners(),
              QStringList({QStringLiteral("EXAME MEDICO VENCE EM 12-03-2025"),
                           QStringLiteral("FELIZ ANIVERSARIO 11-03"), QStringLiteral("MATRICULA VENCIDA 05-03-2025")}));
    const QString text = sheet();
    EXPECT_LT(text.indexOf(QLatin1String("MATRICULA VENCIDA")), text.indexOf(QLatin1String("ACADEMIA EXEMPLO")));
}

TEST_F(TextSheetTest, ExerciseBlocksAndNotes)
{
    tables.ListET.clear();
    // Group, equipment, load, series and reps are all "-", blank or " - ", so no G or E line
    // prints, and the X in the sixth cell never shows.
    const auto row = [this](const QString &ordem, const QString &sub, const QString &name) {
        exercise({ordem, sub, name, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("X"), QStringLiteral(""),
                  QStringLiteral("-"), QStringLiteral(" - "), QStringLiteral("-"), QStringLiteral("-")});
    };
    row(QStringLiteral("01"), QStringLiteral("-"), QStringLiteral("UM"));
    row(QStringLiteral("02"), QStringLiteral("-"), QStringLiteral("DOIS"));
    row(QStringLiteral("03.1"), QStringLiteral("1"), QStringLiteral("TRES A"));
    row(QStringLiteral("03.2"), QStringLiteral("2"), QStringLiteral("TRES B"));
    row(QStringLiteral("03.3"), QStringLiteral("3"), QStringLiteral("TRES C"));
    // 45 letters with no blank: after "(04)" nothing fits, so the name takes its own lines, cut
    // into 42 letters and 3.
    row(QStringLiteral("04"), QStringLiteral("-"), QString(45, QLatin1Char('W')));
    // Blank notes drop the notes block together with its rule, so the body ends at the last
    // exercise's rule; the three-part 03.x group chains two {+} lines.
    input.ObsPrescricao = QStringLiteral("  ");
    const QString text = sheet();
    const QString body = text.mid(text.indexOf(QLatin1String("(01)")));
    const QStringList rule{QString(42, QLatin1Char('-'))};
    const QStringList plus{QStringLiteral("{+}").rightJustified(42)};
    EXPECT_EQ(
        linesOf(body),
        linesOf(sheetOf(padded(
            QStringList{QStringLiteral("(01) UM")} + rule + QStringList{QStringLiteral("(02) DOIS")} + rule
                + QStringList{QStringLiteral("(03.1) TRES A")} + plus + QStringList{QStringLiteral("(03.2) TRES B")}
                + plus + QStringList{QStringLiteral("(03.3) TRES C")} + rule
                + QStringList{QStringLiteral("(04)"), QString(42, QLatin1Char('W')), QStringLiteral("WWW")} + rule,
            42))));
    EXPECT_EQ(text, text.toUpper());
}

// A width of 14 throws std::invalid_argument, while 15 gives a 15-wide first line. A member code
// with no alunos row gives an empty sheet rather than an error.
TEST_F(TextSheetTest, NarrowWidthOrMissingMemberStopTheSheet)
{
    setting(QStringLiteral("CfgLayoutTreino"), QStringLiteral("[a] [8] [14 COLUNAS]"));
    EXPECT_THROW(sheet(), std::invalid_argument);
    setting(QStringLiteral("CfgLayoutTreino"), QStringLiteral("[a] [8] [15 COLUNAS]"));
    EXPECT_EQ(sheet().indexOf(QLatin1Char('\r')), 15);
    input.CodAluno = 99;
    EXPECT_EQ(sheet(), QString());
}

TEST_F(TextSheetTest, SampleAndHeaderlessSheets)
{
    // The second option gives a sample sheet: it opens with a rule, then EXEMPLO DE VISUALIZACAO
    // DO TREINO centred with (42 − 34) / 2 = 4 blanks, then the legend, not the banners.
    const QString sample = sheet({false, true, false});
    EXPECT_TRUE(sample.startsWith(
        sheetOf(padded({QString(42, QLatin1Char('-')), QStringLiteral("    EXEMPLO DE VISUALIZACAO DO TREINO"),
                        QString(42, QLatin1Char('-')), QStringLiteral("(ORDEM) DESCRICAO DO EXERCICIO")},
                       42))));
    // Adding the third option drops the header: a marked rule line, the title padded to 44 columns
    // (12 + 21 + 11), exercises written as "02.2 - TRICEPS", and no gym name.
    const QString bare = sheet({false, true, true});
    EXPECT_TRUE(bare.startsWith(QString(38, QLatin1Char('-')) + QStringLiteral("########\r\n")
                                + QString(12, QLatin1Char(' ')) + QStringLiteral("TREINO A - SUPERIORES")
                                + QString(11, QLatin1Char(' ')) + QStringLiteral("\r\n")));
    EXPECT_TRUE(bare.contains(QStringLiteral("02.2 - TRICEPS")));
    EXPECT_FALSE(bare.contains(QStringLiteral("ACADEMIA")));
}

} // namespace
