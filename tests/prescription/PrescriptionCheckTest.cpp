/*
 * Tests the prescription check run on a member's access. It covers whether the check is switched
 * on, whether a sheet was already printed today, the confirm form's countdown, direct print mode,
 * and when a session enters the history. The PrescriptionTest fixture provides a fake printer,
 * screen messages, a hook before each form tick, and a confirmation flag standing for the sensor's
 * finger. Each test sets station settings and shapes the tables with SQL, calls
 * VerificarPrescricoes, then reads the returned WorkoutFlags and what was shown, printed and
 * recorded.
 */
#include "PdfSheet.h"
#include "PrescriptionFixture.h"

#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/window/MainWindow.h"
#include "core/window/WindowScale.h"
#include "prescription/PrintedSheets.h"
#include "prescription/WorkoutFlags.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPrinter>
#include <QTest>

namespace prescription_tests {

namespace {

using prescription::PrescriptionCheck;
using prescription::WorkoutFlags;
using prescription::WorkoutPrint;

// The count expected below is 2 for "ABC" with nothing done and 0 for "abC". A done session is
// stored in lower case, so ABC becomes aBC once recorded.
const QString CountLine = QStringLiteral("Faltam %1 sessões para a conclusão do seu programa de treinamento");

// The check switched on, asking, in the plain list layout, for a member with ABC to do.
class PrescriptionCheckTest : public PrescriptionTest
{
protected:
    // The fixture's defaults are the check switched on, layout "0", and a prescription of ABC for
    // the member.
    PrescriptionCheckTest()
    {
        set(core::key::PrescriptionCheck.name(), QStringLiteral("SIM"));
        set(core::key::PrintLayout.name(), QStringLiteral("0"));
        addPrescription(QStringLiteral("ABC"));
    }

    // Runs the whole check for the fixture's member and returns its flags.
    WorkoutFlags verify() { return check.VerificarPrescricoes(Member); }
    // Whether the fake printer received any sheet.
    bool printed() const { return !printer.sheets.isEmpty(); }
};

TEST_F(PrescriptionCheckTest, OffOrWithoutAWorkoutToDoNothingHappens)
{
    // Both an empty value and NÃO switch the check off.
    const QList<std::pair<QString, QString>> offSettings{
        {core::key::PrescriptionCheck.name(), QString()},
        {core::key::PrescriptionCheck.name(), QStringLiteral("NÃO")},
    };
    for (const auto &[key, value] : offSettings) {
        set(key, value);
        EXPECT_FALSE(verify().PrescricaoImpressa);
    }
    // One blank before the parenthesis is another key.
    set(QStringLiteral("Verificar prescrição de exercícios (SIM/NÃO)"), QStringLiteral("SIM"));
    // The result is not read here. The checks at the end of the test cover every call before them.
    verify();

    set(core::key::PrescriptionCheck.name(), QStringLiteral("sim"));
    // With every session in lower case there is nothing to do. Even a print recorded today then
    // raises neither notice, shows no message and opens no form.
    core::runQuery(QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = 'abc'"));
    addHistory(WorkoutPrint::HistoryAction, core::Clock::today());
    const WorkoutFlags flags = verify();

    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_FALSE(flags.PrescricaoJaImpressaHoje);
    EXPECT_TRUE(screen.messages.isEmpty());
    EXPECT_EQ(forms, 0);
    EXPECT_FALSE(printed());
}

TEST_F(PrescriptionCheckTest, APrintOfTodayRaisesBothNoticesAndPrintsNothing)
{
    // Both history actions count as today's print.
    for (const QString &acao : {WorkoutPrint::HistoryAction, QStringLiteral("IMPRESSAO EXERCICIOS ACESSO")}) {
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        addHistory(acao, core::Clock::today());
        const WorkoutFlags flags = verify();
        EXPECT_TRUE(flags.PrescricaoImpressa) << acao.toStdString();
        EXPECT_TRUE(flags.PrescricaoJaImpressaHoje) << acao.toStdString();
    }
    EXPECT_EQ(forms, 0);
    EXPECT_FALSE(printed());
    // The last message shown is the checking notice. It is sent with no style, no device and the
    // PIN kept.
    ASSERT_FALSE(screen.messages.isEmpty());
    const auto &message = screen.messages.last();
    EXPECT_EQ(message.text, QStringLiteral("Verificando treinos prescritos..."));
    EXPECT_EQ(message.style, QString());
    EXPECT_TRUE(message.noDevice);
    EXPECT_TRUE(message.keepPin);
}

TEST_F(PrescriptionCheckTest, APrintOfAnotherDayOrMemberDoesNotCount)
{
    // A print from yesterday, one by another member and a plain access all fail to count, so
    // direct mode goes on to print.
    addHistory(WorkoutPrint::HistoryAction, core::Clock::today().addDays(-1));
    addHistory(WorkoutPrint::HistoryAction, core::Clock::today(), 70);
    addHistory(QStringLiteral("ACESSO"), core::Clock::today());
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    const WorkoutFlags flags = verify();
    EXPECT_FALSE(flags.PrescricaoJaImpressaHoje);
    EXPECT_TRUE(printed());
}

TEST_F(PrescriptionCheckTest, ALayoutOutsideTheSixStopsBeforeTheForm)
{
    addHistory(WorkoutPrint::HistoryAction, core::Clock::today().addDays(-1));
    // None of these values is an accepted layout, including the bare digit 4 and a padded 01. Each
    // one stops the check before the form opens.
    for (const QString &layout : {QString(), QStringLiteral("01"), QStringLiteral("OVO"), QStringLiteral("4")}) {
        set(core::key::PrintLayout.name(), layout);
        EXPECT_FALSE(verify().PrescricaoImpressa) << layout.toStdString();
    }
    EXPECT_EQ(forms, 0);

    // The notices of a print of today are still raised.
    addHistory(WorkoutPrint::HistoryAction, core::Clock::today());
    const WorkoutFlags flags = verify();
    EXPECT_TRUE(flags.PrescricaoImpressa);
    EXPECT_TRUE(flags.PrescricaoJaImpressaHoje);
    EXPECT_FALSE(printed());
}

TEST_F(PrescriptionCheckTest, TextLayoutsInAnyCaseReachTheTextSheetRun)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    // Lower-case names still reach the text sheet run. The cfg flag of each run records which of
    // the two it was.
    for (const QString &layout : {QStringLiteral("novo"), QStringLiteral("cfg")}) {
        set(core::key::PrintLayout.name(), layout);
        verify();
    }
    ASSERT_EQ(printer.textRuns.size(), 2);
    EXPECT_FALSE(printer.textRuns[0].cfg);
    EXPECT_TRUE(printer.textRuns[1].cfg);
}

TEST_F(PrescriptionCheckTest, AskingWithoutATouchCountsFiveToZeroAndPrintsNothing)
{
    // With no touch, the form shows 5 down to 1 at its ticks and closes on 0 without printing.
    const WorkoutFlags flags = verify();

    EXPECT_EQ(forms, 1);
    EXPECT_EQ(digitsAtTicks, (QStringList{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                          QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(finalDigit, QStringLiteral("0"));
    EXPECT_EQ(formTexts, (QStringList{CountLine.arg(2),
                                      QStringLiteral("Coloque o dedo novamente para imprimir o treino de hoje.")}));
    EXPECT_FALSE(printed());
    EXPECT_FALSE(flags.PrescricaoImpressa);
}

TEST_F(PrescriptionCheckTest, AFingerDuringTheCountdownClosesAtTheNextTickAndPrints)
{
    // A finger set during tick 2 closes the form at the next tick with 3 still showing, and the
    // sheet prints.
    beforeTick = [this](prescription::FormConfirma &, int tick) {
        if (tick == 2)
            confirmation.set(); // the sensor's finger-down
    };
    const WorkoutFlags flags = verify();

    EXPECT_EQ(digitsAtTicks, (QStringList{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")}));
    EXPECT_EQ(finalDigit, QStringLiteral("3"));
    EXPECT_TRUE(printed());
    EXPECT_TRUE(flags.PrescricaoImpressa);
    // Printing alone adds no history line. Only writing the session records it.
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0) << "recorded once the turnstile was reached";
    session.write();
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 1);
}

// A printed sheet whose release reached no turnstile leaves no line and no session done: the
// member's next try prints the same session again, and only a reached release records it.
TEST_F(PrescriptionCheckTest, ASheetWhoseReleaseReachedNothingIsNotRecordedAndPrintsAgain)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    set(core::key::WorkoutDone.name(), QStringLiteral("SIM"));
    // Dropping the session, as when the release reached no turnstile, leaves both the history and
    // the sequence untouched.
    EXPECT_TRUE(verify().PrescricaoImpressa);
    session.drop();
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
    EXPECT_EQ(storedSequence(), QStringLiteral("ABC"));

    const WorkoutFlags again = verify();
    EXPECT_TRUE(again.PrescricaoImpressa);
    EXPECT_FALSE(again.PrescricaoJaImpressaHoje);
    ASSERT_EQ(printer.sheets.size(), 2);
    // Nothing advanced, so the second print is still workout A. Writing this session then lowers
    // the A to give aBC.
    EXPECT_EQ(printer.sheets.last().Treino, QStringLiteral("Treino A"));
    session.write();
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 1);
    EXPECT_EQ(storedSequence(), QStringLiteral("aBC"));
    EXPECT_TRUE(verify().PrescricaoJaImpressaHoje);
}

TEST_F(PrescriptionCheckTest, AClickOnTheDigitPrintsAtOnce)
{
    // A click on the countdown digit before the first tick confirms and prints at once, so no tick
    // is ever recorded.
    beforeTick = [](prescription::FormConfirma &form, int) { QTest::mouseClick(&form.LblTempo(), Qt::LeftButton); };
    verify();

    EXPECT_TRUE(digitsAtTicks.isEmpty());
    EXPECT_TRUE(printed());
    EXPECT_TRUE(confirmation.isSet());
}

TEST_F(PrescriptionCheckTest, AFingerQueuedBeforeTheFormDoesNotCount)
{
    // Neither a flag already set nor one queued to run during the check counts. All five ticks
    // pass and nothing prints.
    confirmation.set(); // left from an earlier access
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { confirmation.set(); }, Qt::QueuedConnection);
    verify();

    EXPECT_EQ(digitsAtTicks.size(), 5);
    EXPECT_FALSE(printed());
}

TEST_F(PrescriptionCheckTest, DirectModePrintsThenShowsThreeWhateverTheFormDoes)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("sim"));
    // With abC, today's session is C. Direct mode prints before the form's first tick and then
    // counts down from 3.
    core::runQuery(QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = 'abC'"));
    bool printedBeforeTheNotice = false;
    beforeTick = [&](prescription::FormConfirma &, int tick) {
        if (tick == 0)
            printedBeforeTheNotice = printed();
    };
    const WorkoutFlags flags = verify();

    EXPECT_TRUE(printedBeforeTheNotice);
    EXPECT_EQ(digitsAtTicks, (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(formTexts,
              (QStringList{CountLine.arg(0), QStringLiteral("SEU TREINO DE HOJE FOI IMPRESSO. BOM TREINO")}));
    ASSERT_TRUE(printed());
    EXPECT_EQ(printer.sheets.first().Treino, QStringLiteral("Treino C"));
    EXPECT_TRUE(flags.PrescricaoImpressa);
    EXPECT_FALSE(flags.PrescricaoJaImpressaHoje);
}

TEST_F(PrescriptionCheckTest, DirectModeSaysSoWhenNothingWasPrinted)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    // Each of these makes direct mode show the not-printed notice and record nothing.
    const QList<std::pair<QString, QString>> failures{
        {QStringLiteral("0"), QStringLiteral("ABC")},    // the printer refused the classic sheet
        {QStringLiteral("NOVO"), QStringLiteral("ABC")}, // the printer refused the text sheet
        {QStringLiteral("0"), QStringLiteral("abcD")},   // a letter naming no workout
    };
    // Makes the fake printer refuse every sheet.
    printer.printed = false;
    for (const auto &[layout, sequence] : failures) {
        set(core::key::PrintLayout.name(), layout);
        core::runQuery(QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = ?"), {sequence});
        formTexts.clear();
        EXPECT_FALSE(verify().PrescricaoImpressa) << layout.toStdString();
        EXPECT_EQ(formTexts.value(1), QStringLiteral("SEU TREINO DE HOJE NÃO FOI IMPRESSO. BOM TREINO"))
            << layout.toStdString() << " " << sequence.toStdString();
    }
    EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), 0);
}

TEST_F(PrescriptionCheckTest, DirectModeOnTheSheetPrinterTellsWhatThePrinterDid)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    const PdfSheet pdf;
    // One target yields no printer at all. The other writes into a folder that does not exist, so
    // the file is refused only after printing has begun.
    const prescription::SheetPrinter::TargetFactory noPrinter = [] { return std::unique_ptr<QPrinter>(); };
    const QString missingFolder = folder.file(QStringLiteral("falta/treino.pdf"));
    const prescription::SheetPrinter::TargetFactory refusingFile = [&missingFolder] {
        auto target = std::make_unique<QPrinter>(QPrinter::HighResolution);
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(missingFolder);
        return target;
    };
    struct Case
    {
        QString layout;
        QString sequence;
        prescription::SheetPrinter::TargetFactory target;
        bool printed;
        bool recorded;
    };
    const QList<Case> cases{
        {QStringLiteral("0"), QStringLiteral("ABC"), pdf.target(), true, true},
        {QStringLiteral("0"), QStringLiteral("ABC"), noPrinter, false, false},
        {QStringLiteral("NOVO"), QStringLiteral("ABC"), noPrinter, false, false},
        {QStringLiteral("NOVO"), QStringLiteral("abcD"), pdf.target(), false, false}, // the run throws
        // The file refuses the sheet once the member has seen the notice: the session is not recorded.
        {QStringLiteral("0"), QStringLiteral("ABC"), refusingFile, true, false},
    };
    for (const Case &c : cases) {
        const std::string label = (c.layout + QLatin1Char(' ') + c.sequence).toStdString();
        // Each case swaps a real PrintedSheets over a SheetPrinter in for the fake one. The fake
        // is put back at the end of the test.
        prescription::PrintedSheets sheets{prescription::SheetPrinter(c.target)};
        print.setPrinter(&sheets);
        set(core::key::PrintLayout.name(), c.layout);
        core::runQuery(QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = ?"), {c.sequence});
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        formTexts.clear();

        EXPECT_EQ(verify().PrescricaoImpressa, c.printed) << label;
        EXPECT_EQ(formTexts.value(1),
                  c.printed ? PrescriptionCheck::PrintedNotice : PrescriptionCheck::NotPrintedNotice)
            << label;
        session.write();
        // Waits until the session has nothing pending, meaning the file's outcome has come back,
        // before the history is counted.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !session.pending(); }, 10000)) << label; // the file landed
        EXPECT_EQ(historyLines(WorkoutPrint::HistoryAction), c.recorded ? 1 : 0) << label;
    }
    EXPECT_TRUE(pdf.text().contains(QLatin1String("Treino A"))) << pdf.text().toStdString();
    EXPECT_EQ(errorBoxes, QStringList{QStringLiteral("Erro: -1 - Impressora não definida! na linha 0")});
    // The refused file is logged once, with its path.
    EXPECT_EQ(folder.errorLog().filter(QStringLiteral("Erro de impressora (") + missingFolder).size(), 1)
        << folder.errorLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(folder.errorLog().filter(QStringLiteral(" :: VerificarPrescricoes")).isEmpty());
    print.setPrinter(&printer);
}

TEST_F(PrescriptionCheckTest, DirectModeKeepsAConfirmationLeftBeforeAndClosesAtTheFirstTick)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    // In direct mode a confirmation left from before is kept. The form closes at its first tick
    // with 3 showing.
    confirmation.set();
    verify();

    EXPECT_EQ(digitsAtTicks, QStringList{QStringLiteral("3")});
    EXPECT_EQ(finalDigit, QStringLiteral("3"));
    EXPECT_TRUE(printed());
}

TEST_F(PrescriptionCheckTest, TheSequenceErrorReachesTheNotices)
{
    set(core::key::PrintDirectly.name(), QStringLiteral("SIM"));
    // The D names no workout, so the sequence error is reported in the flags and nothing prints.
    core::runQuery(QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = 'abcD'"));
    const WorkoutFlags flags = verify();

    EXPECT_EQ(flags.MensagemSequenciaTreino, WorkoutPrint::SequenceError);
    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_FALSE(printed());
}

TEST_F(PrescriptionCheckTest, ADatabaseErrorIsOneLogLineAndNoNotice)
{
    // Dropping the table makes every query fail. The runQuery lines are removed so that only the
    // check's own log line is left.
    core::runQuery(QStringLiteral("DROP TABLE PrescricaoEspecifica"));
    const WorkoutFlags flags = verify();

    // Beside the failed statement's own line.
    QStringList log = folder.errorLog();
    log.removeIf([](const QString &line) { return line.endsWith(QStringLiteral(" :: runQuery")); });
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().endsWith(QStringLiteral(" :: VerificarPrescricoes"))) << log.first().toStdString();
    EXPECT_FALSE(flags.PrescricaoImpressa);
    EXPECT_EQ(forms, 0);
}

TEST_F(PrescriptionCheckTest, NotConfirmingWithTheFingerRunsTheCountdownOut)
{
    // With finger confirmation turned off, an already set confirmation is ignored. Five ticks
    // driven by hand hide the form and stop its timer.
    prescription::FormConfirma form(confirmation);
    form.NAO_CONFIRMAR_COM_DEDO = true;
    confirmation.set();
    form.show();
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_TRUE(form.isVisible()) << tick;
        form.Timer1_Timer();
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1().isActive());
}

// Designed in twips and laid out at the main window's scale.
TEST_F(PrescriptionCheckTest, TheFormIsDesignedInTwips)
{
    // At both screen sizes, the form's 433 by 390 twips and the countdown's 180-point font are
    // converted through the owner window's scale, and the label stays inside the form.
    for (const QSize screenSize : {QSize(1280, 720), QSize(1920, 1080)}) {
        core::MainWindow owner(QRect(QPoint(0, 0), screenSize));
        const prescription::FormConfirma scaled(confirmation, &owner);
        const core::LayoutScale &scale = owner.layoutScale();
        EXPECT_EQ(scaled.size(), scale.size(QSize(433, 390)));
        const auto *countdown = scaled.findChild<QLabel *>(QStringLiteral("LblTempo"));
        EXPECT_DOUBLE_EQ(countdown->font().pointSizeF(), scale.points(180));
        EXPECT_TRUE(scaled.rect().contains(countdown->geometry()));
    }
    // Without an owner, the form takes the station scale and starts a one-second timer.
    prescription::FormConfirma form(confirmation);
    EXPECT_EQ(form.size(), core::stationScale(nullptr).size(QSize(433, 390)));
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 1000);
    const auto *title = form.findChild<QLabel *>(QStringLiteral("LblME"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Impressão de treino"));
    EXPECT_EQ(title->font().family(), QStringLiteral("DejaVu Sans"));
}

} // namespace

} // namespace prescription_tests
