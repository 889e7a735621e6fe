/*
 * Tests how WorkoutPrint picks the day's workout from the stored letter sequence and hands it to
 * the classic or text printers, through the fixture's recording printer. A parameterised table
 * pins, for each stored sequence and done key, whether a workout is pending and how many sessions
 * remain. It also pins which workout the sheet carries, the sequence after the turnstile and
 * whether the sequence error message is set. The other tests check the classic sheet's content and
 * exercise order, the flags each layout code hands over, and the routing of NOVO and CFG to the
 * text run. They also cover each way a print ends without a record.
 */
#include "PrescriptionFixture.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "prescription/ClassicSheet.h"
#include "prescription/Prescription.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/WorkoutFlags.h"

#include <tuple>

namespace prescription_tests {

namespace {

using prescription::SequenciaTreinos;
using prescription::WorkoutFlags;
using prescription::WorkoutPrint;

// Done-key names; NoKey means neither key is written.
const QString NoKey;
const QString OneBlank = core::key::WorkoutDone.name();
const QString TwoBlanks = core::key::WorkoutDoneTwoBlanks.name();

// stored may be null; workouts is the prescription's workout count; sessionsLeft is what
// SessoesRestantes should return; storedAfter is the sequence after the turnstile, where "<Null>"
// is how storedSequence() reports a null.
struct SequenceCase
{
    const char *name;
    QVariant stored;
    int workouts;
    QString doneKey; // set to "SIM"; empty: neither key
    bool pending;
    int sessionsLeft;
    QString printed; // the workout on the sheet; empty: nothing printed
    QString storedAfter;
    bool sequenceError;
};

// Lets gtest print a failing case by its name.
void PrintTo(const SequenceCase &c, std::ostream *out)
{
    *out << c.name;
}

class SequenceTest : public PrescriptionTest, public ::testing::WithParamInterface<SequenceCase>
{
};

TEST_P(SequenceTest, PendingSessionsLeftAndTheDaysSheet)
{
    const SequenceCase &c = GetParam();
    addPrescription(c.stored, c.workouts);
    // The key is written as lower-case "sim", which still counts as done.
    if (!c.doneKey.isEmpty())
        core::GravaIni(QStringLiteral("geral"), c.doneKey, QStringLiteral("sim"));

    EXPECT_EQ(prescription::PossuiTreinoPendente(Member), c.pending);
    EXPECT_EQ(prescription::SessoesRestantes(Member), c.sessionsLeft);

    WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);
    session.write(); // the member passed the turnstile
    const bool printedSheet = !c.printed.isEmpty();
    // Asserted first, so that first() below has a sheet to read.
    ASSERT_EQ(printer.sheets.size(), printedSheet ? 1 : 0);
    if (printedSheet) {
        EXPECT_EQ(printer.sheets.first().Treino, c.printed);
    }
    EXPECT_EQ(flags.PrescricaoImpressa, printedSheet);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), printedSheet ? 1 : 0);
    // The message is the fixed SequenceError text when the sequence names a workout the
    // prescription lacks, and empty otherwise.
    EXPECT_EQ(flags.MensagemSequenciaTreino, c.sequenceError ? WorkoutPrint::SequenceError : QString());
    EXPECT_EQ(storedSequence(), c.storedAfter);
    // No case, not even an error case, shows an error box.
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(QLatin1Char('\n')).toStdString();
}

// "ABC" prints A with 2 sessions left, and "aBC" prints B with 1. "A-B" counts the dash, leaving
// 2. "aB" with one workout, "a1B" and "É" name no workout: nothing prints, the sequence stays and
// the error message is set, though "É" is not counted as pending. With no done key, A prints and
// "ABC" stays. Each case is named after its name field, so these names must be unique valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceTest,
    ::testing::Values(
        SequenceCase{"aBC_prints_the_second_workout", QStringLiteral("aBC"), 3, TwoBlanks, true, 1,
                     QStringLiteral("Treino B"), QStringLiteral("abC"), false},
        SequenceCase{"ABC_under_the_one_blank_key", QStringLiteral("ABC"), 3, OneBlank, true, 2,
                     QStringLiteral("Treino A"), QStringLiteral("aBC"), false},
        SequenceCase{"neither_key_keeps_the_sequence", QStringLiteral("ABC"), 3, NoKey, true, 2,
                     QStringLiteral("Treino A"), QStringLiteral("ABC"), false},
        SequenceCase{"abc_is_done", QStringLiteral("abc"), 3, TwoBlanks, false, 0, {}, QStringLiteral("abc"), false},
        SequenceCase{"empty", QStringLiteral(""), 3, TwoBlanks, false, 0, {}, QStringLiteral(""), false},
        SequenceCase{"Null", QVariant(), 3, TwoBlanks, false, 0, {}, QStringLiteral("<Null>"), false},
        SequenceCase{
            "aB_with_one_workout", QStringLiteral("aB"), 1, TwoBlanks, true, 0, {}, QStringLiteral("aB"), true},
        SequenceCase{
            "a1B_names_no_workout", QStringLiteral("a1B"), 3, TwoBlanks, true, 1, {}, QStringLiteral("a1B"), true},
        SequenceCase{"A_dash_B_counts_the_dash", QStringLiteral("A-B"), 3, TwoBlanks, true, 2,
                     QStringLiteral("Treino A"), QStringLiteral("a-B"), false},
        SequenceCase{"accented_capital_is_no_workout",
                     QStringLiteral("É"),
                     3,
                     TwoBlanks,
                     false,
                     0,
                     {},
                     QStringLiteral("É"),
                     true}),
    [](const ::testing::TestParamInfo<SequenceCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(LimpaTextoTreino, UpperCasePlainLettersNoBracketsApostrophe)
{
    // Text is upper-cased, accents are dropped from vowels and ç, brackets are removed, '#'
    // becomes an apostrophe and '@' is kept; ñ is only upper-cased, keeping its tilde. A null
    // string gives an empty result.
    EXPECT_EQ(prescription::LimpaTextoTreino(QStringLiteral("Supino [reto] #1 ç")), QStringLiteral("SUPINO RETO '1 C"));
    EXPECT_EQ(prescription::LimpaTextoTreino(QStringLiteral("áàãâä éèêë íìîï óòõôö úùûü @ ñ")),
              QStringLiteral("AAAAA EEEE IIII OOOOO UUUU @ Ñ"));
    EXPECT_EQ(prescription::LimpaTextoTreino(QString()), QString());
}

using WorkoutPrintTest = PrescriptionTest;

TEST_F(WorkoutPrintTest, TheClassicSheetCarriesTheHeaderAndTheWorkoutsExercisesInKeyOrder)
{
    addPrescription(QStringLiteral("aBC"));
    // Workout B's key is taken as Member * 100 + 1 = 701. The added exercises get keys 7015 and
    // 7009, so in key order "aquecimento" comes first and the supino last, with the fixture's B1
    // and B2 between them.
    const qint64 workoutB = Member * 100 + 1;
    db.insert(QStringLiteral("exerciciosespecificos"),
              {{QStringLiteral("chave"), workoutB * 10 + 5},
               {QStringLiteral("ChaveTreinoE"), workoutB},
               {QStringLiteral("Descricao"), QStringLiteral("Supino [reto] #1 ç")},
               {QStringLiteral("Grupo"), QStringLiteral("peito")},
               {QStringLiteral("Equipamento"), QStringLiteral("banco")},
               {QStringLiteral("Tipo"), QStringLiteral("livre")},
               {QStringLiteral("Carga"), QStringLiteral("20kg")},
               {QStringLiteral("Series"), QStringLiteral("3")},
               {QStringLiteral("Repeticoes"), QStringLiteral("12")},
               {QStringLiteral("tempo"), QStringLiteral("1min")},
               {QStringLiteral("Obs"), QStringLiteral("devagar")}});
    db.insert(QStringLiteral("exerciciosespecificos"), {{QStringLiteral("chave"), workoutB * 10 - 1},
                                                        {QStringLiteral("ChaveTreinoE"), workoutB},
                                                        {QStringLiteral("Descricao"), QStringLiteral("aquecimento")}});

    WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("2"), flags);

    ASSERT_EQ(printer.sheets.size(), 1);
    const prescription::Recibo &sheet = printer.sheets.first();
    EXPECT_EQ(sheet.Aluno, QStringLiteral("Ana Exemplo"));
    EXPECT_EQ(sheet.Treino, QStringLiteral("Treino B"));
    EXPECT_EQ(sheet.Professor, QStringLiteral("Rui"));
    EXPECT_EQ(sheet.Academia, QStringLiteral("ACADEMIA MODELO"));
    EXPECT_EQ(sheet.DataReavaliacao, QDate(2026, 4, 20));
    // On the classic sheet the prescription note keeps its '@'.
    EXPECT_EQ(sheet.ObservacaoPrescricao, QStringLiteral("BEBER AGUA@ALONGAR"));
    QStringList names;
    for (const prescription::ExercicioEspecifico &exercise : sheet.ExerciciosEspecificos)
        names.append(exercise.Descricao);
    EXPECT_EQ(names, (QStringList{QStringLiteral("AQUECIMENTO"), QStringLiteral("EXERCICIO B1"),
                                  QStringLiteral("EXERCICIO B2"), QStringLiteral("SUPINO RETO '1 C")}));
    // Every text field of the fully filled row comes back upper-cased.
    const prescription::ExercicioEspecifico &full = sheet.ExerciciosEspecificos.last();
    EXPECT_EQ(
        (QStringList{full.Grupo, full.Equipamento, full.Tipo, full.Carga, full.Series, full.Repeticoes, full.tempo,
                     full.Observacao}),
        (QStringList{QStringLiteral("PEITO"), QStringLiteral("BANCO"), QStringLiteral("LIVRE"), QStringLiteral("20KG"),
                     QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("1MIN"), QStringLiteral("DEVAGAR")}));
    EXPECT_EQ(sheet.ExerciciosEspecificos.first().Grupo, QString()); // Null reads as ""
}

TEST_F(WorkoutPrintTest, EachClassicLayoutHandsItsFlags)
{
    addPrescription(QStringLiteral("ABC"));
    // Layout codes map to the three flags: 0 sets none, 1 duasColunas, 2 also emColunas, and 3
    // ModeloSimples alone. Each code prints one sheet, four in all.
    const QList<std::tuple<QString, bool, bool, bool>> layouts{{QStringLiteral("0"), false, false, false},
                                                               {QStringLiteral("1"), false, true, false},
                                                               {QStringLiteral("2"), true, true, false},
                                                               {QStringLiteral("3"), false, false, true}};
    for (const auto &[layout, emColunas, duasColunas, modeloSimples] : layouts) {
        WorkoutFlags flags;
        print.ImprimirTreino(Member, layout, flags);
        ASSERT_FALSE(printer.layouts.isEmpty());
        const prescription::ClassicLayout &handed = printer.layouts.last();
        EXPECT_EQ(handed.emColunas, emColunas) << layout.toStdString();
        EXPECT_EQ(handed.duasColunas, duasColunas) << layout.toStdString();
        EXPECT_EQ(handed.ModeloSimples, modeloSimples) << layout.toStdString();
    }
    EXPECT_EQ(printer.sheets.size(), 4);
}

TEST_F(WorkoutPrintTest, TheTextLayoutsGoToTheTextSheetRun)
{
    addPrescription(QStringLiteral("ABC"));
    WorkoutFlags flags;
    // NOVO and CFG go to the text run with the member code as text and the matching cfg flag;
    // neither produces a classic sheet.
    print.ImprimirTreino(Member, QStringLiteral("NOVO"), flags);
    print.ImprimirTreino(Member, QStringLiteral("CFG"), flags);

    ASSERT_EQ(printer.textRuns.size(), 2);
    EXPECT_EQ(printer.textRuns[0].codigoAluno, QStringLiteral("7"));
    EXPECT_FALSE(printer.textRuns[0].cfg);
    EXPECT_TRUE(printer.textRuns[1].cfg);
    EXPECT_TRUE(printer.sheets.isEmpty());
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0); // the run writes its own
}

TEST_F(WorkoutPrintTest, ASheetThatDidNotPrintRecordsNothing)
{
    addPrescription(QStringLiteral("ABC"));
    set(core::key::WorkoutDoneTwoBlanks.name(), QStringLiteral("SIM"));
    // The printer reports a failed print: the sheet was handed over, but the flag stays false, and
    // even with the done key set nothing is recorded and "ABC" stays.
    printer.printed = false;
    WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);
    session.write();

    EXPECT_EQ(printer.sheets.size(), 1);
    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
    EXPECT_EQ(storedSequence(), QStringLiteral("ABC"));
}

TEST_F(WorkoutPrintTest, ANullMemberNameShowsTheErrorBoxAndRecordsNothing)
{
    addPrescription(QStringLiteral("ABC"));
    // A null member name gives one error box, checked only at its start and end, and nothing is
    // printed or recorded.
    core::runQuery(QStringLiteral("UPDATE alunos SET Nome = NULL"));
    WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);

    ASSERT_EQ(errorBoxes.size(), 1);
    EXPECT_TRUE(errorBoxes.first().startsWith(QStringLiteral("94 - "))) << errorBoxes.first().toStdString();
    EXPECT_TRUE(errorBoxes.first().endsWith(QStringLiteral(" na linha 0"))) << errorBoxes.first().toStdString();
    EXPECT_TRUE(printer.sheets.isEmpty());
    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
}

TEST_F(WorkoutPrintTest, NoMemberRowOrNoWorkoutsEndsSilently)
{
    // Member 8 gets a prescription but no alunos row, and member 7's prescription has no workouts.
    // Both calls share one flags object and end with no sheet, box, message or log line.
    addPrescription(QStringLiteral("ABC"), 3, 8); // no alunos row for member 8
    addPrescription(QStringLiteral("ABC"), 0);
    WorkoutFlags flags;
    print.ImprimirTreino(8, QStringLiteral("0"), flags);
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);

    EXPECT_TRUE(printer.sheets.isEmpty());
    EXPECT_TRUE(errorBoxes.isEmpty());
    EXPECT_EQ(flags.MensagemSequenciaTreino, QString());
    EXPECT_TRUE(folder.errorLog().isEmpty());
}

TEST_F(WorkoutPrintTest, WithoutAPrinterOneLogLineAndNothingRecorded)
{
    addPrescription(QStringLiteral("ABC"));
    // With no printer at this station there is exactly one log line, the flag stays false, there
    // is no history and the sequence is unchanged.
    print.setPrinter(nullptr);
    WorkoutFlags flags;
    print.ImprimirTreino(Member, QStringLiteral("0"), flags);

    EXPECT_EQ(folder.errorLog(),
              QStringList{QStringLiteral("(0) impressão de treino não disponível nesta estação :: ImprimirTreino")});
    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
    EXPECT_EQ(storedSequence(), QStringLiteral("ABC"));
}

} // namespace

} // namespace prescription_tests
