/*
 * Checks what MainWindow does when MostraMensagem shows a text, and the controls around that
 * label. Each test first makes a StationFolder, then builds a window, calls its methods and reads
 * back labels, the PIN, the log boxes or the error log. The message is cleared by calling the
 * timer slot directly once core::Clock::setFixed has moved the time on. When a StationFolder is
 * given a time, the error log entry carries that stamp. A RecordingForwarder stands in for the
 * display that messages are forwarded to.
 */
#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/window/LedBanner.h"
#include "core/window/MainWindow.h"
#include "core/MessageForwarder.h"
#include "core/window/ScreenMessage.h"
#include "core/TextHelpers.h"
#include "support/StationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <array>
#include <gtest/gtest.h>
#include <stdexcept>

using core::MainWindow;
using testing_support::StationFolder;

namespace {

// The colour expected on the label when a style sets dark grey rather than leaving the red put
// there before the call.
const QColor DarkGrey(0x40, 0x40, 0x40);

// The day parameter lets a case cross midnight: at(0, 0, 3, 11) is six seconds after at(23, 59,
// 57).
QDateTime at(int hour, int minute, int second, int day = 10)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// Reports isConnected from connected(). send() either throws or appends the text to sent, so a
// test sees exactly which texts were forwarded and in what order.
class RecordingForwarder : public core::MessageForwarder
{
public:
    bool connected() const override { return isConnected; }
    void send(const QString &text) override
    {
        // The throw comes before the append, so a failing send records nothing. The test expects
        // MostraMensagem to catch it and log the exception's text.
        if (fails)
            throw std::runtime_error("conexão perdida");
        sent.append(text);
    }
    bool isConnected = true;
    bool fails = false;
    QStringList sent;
};

// One row: the style passed to MostraMensagem, then the caption, design point size, boldness and
// colour expected on the label.
struct StyleCase
{
    QString style;
    QString caption;
    qreal points;
    bool bold;
    QColor colour;
};

} // namespace

// The big message and the status text in dark grey; a style that gives no colour keeps the
// one shown.
TEST(ScreenMessage, StylesSetCaptionFontAndColourAtTheWindowsScale)
{
    StationFolder folder;
    // Expected sizes are the design points times 0.8, so 36 becomes 28.8 and 8 becomes 6.4.
    const qreal scale = 0.8; // a 1280 by 720 screen
    const QColor red(Qt::red);
    // An empty style upper-cases the text at 36 bold in dark grey. "14211288" keeps the case at 8
    // and not bold. "33023" and "255" leave the red set before the call.
    for (const StyleCase &c :
         {StyleCase{QString(), QStringLiteral("LOCALIZANDO, AGUARDE..."), 36, true, DarkGrey},
          StyleCase{QStringLiteral("14211288"), QStringLiteral("Localizando, aguarde..."), 8, false, DarkGrey},
          StyleCase{QStringLiteral("33023"), QStringLiteral("LOCALIZANDO, AGUARDE..."), 36, true, red},
          StyleCase{QStringLiteral("255"), QStringLiteral("LOCALIZANDO, AGUARDE..."), 36, true, red}}) {
        // A fresh window per case, so the palette and the asterisk of one case cannot carry into
        // the next.
        MainWindow window(QRect(0, 0, 1280, 720));
        // Red goes on before the call so that a style which sets no colour shows as red staying.
        QPalette palette = window.lblMensagem()->palette();
        palette.setColor(QPalette::WindowText, red);
        window.lblMensagem()->setPalette(palette);
        // Shown so the test can check that showing a message hides this asterisk.
        window.picAsterisco(2)->show();

        window.MostraMensagem(QStringLiteral("Localizando, aguarde..."), c.style);

        QLabel *label = window.lblMensagem();
        EXPECT_EQ(label->text(), c.caption) << c.style.toStdString();
        EXPECT_NEAR(label->font().pointSizeF(), scale * c.points, 1e-9);
        EXPECT_EQ(label->font().bold(), c.bold);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
        EXPECT_FALSE(label->isHidden());
        EXPECT_TRUE(window.picAsterisco(2)->isHidden());
    }
}

TEST(ScreenMessage, UpperCasesAccentedLettersAndEmptiesOrKeepsThePin)
{
    StationFolder folder;
    MainWindow window;
    window.setPin(QStringLiteral("1234"));
    // A true fourth argument keeps the PIN, and the upper-casing covers the accented letters. The
    // plain call after it empties the PIN.
    window.MostraMensagem(QStringLiteral("liberação ok"), {}, false, true);
    EXPECT_EQ(window.mensagem(), QStringLiteral("LIBERAÇÃO OK"));
    EXPECT_EQ(window.pin(), QStringLiteral("1234"));

    window.MostraMensagem(QStringLiteral("acesso negado"));
    EXPECT_EQ(window.pin(), QString());
}

// A held box (a decision under way) keeps what is typed into it, with its asterisks, through
// messages and ends of an access; the asterisks of what it no longer holds go. Let go, both
// empty it again.
TEST(ScreenMessage, AHeldPinBoxKeepsWhatIsTypedIntoIt)
{
    StationFolder folder;
    MainWindow window;
    window.show();
    // isVisibleTo(&window) counts the asterisks that would show with the window, whatever the
    // display does with it.
    const auto visibleAsterisks = [&] {
        int count = 0;
        for (const QLabel *asterisk : window.picAsteriscos())
            count += asterisk->isVisibleTo(&window) ? 1 : 0;
        return count;
    };
    // All six asterisks stand for a full PIN. Holding "12" should trim them to two, not clear
    // them.
    for (QLabel *asterisk : window.picAsteriscos())
        asterisk->show(); // six typed, then taken by the decision
    window.holdPin(true);
    window.setPin(QStringLiteral("12"));
    window.MostraMensagem(QStringLiteral("acesso negado"));
    window.clearPin();
    EXPECT_EQ(window.pin(), QStringLiteral("12"));
    EXPECT_EQ(visibleAsterisks(), 2);

    // Once the hold is released, clearPin empties both the PIN and the asterisks, and a later
    // message empties a newly set PIN again.
    window.holdPin(false);
    window.clearPin();
    EXPECT_EQ(window.pin(), QString());
    EXPECT_EQ(visibleAsterisks(), 0);
    window.setPin(QStringLiteral("34"));
    window.MostraMensagem(QStringLiteral("acesso negado"));
    EXPECT_EQ(window.pin(), QString());
}

TEST(ScreenMessage, ClearsOnTheFirstTickMoreThanSixClockSecondsLater)
{
    struct Case
    {
        QDateTime shown;
        QDateTime stillThere;
        QDateTime gone;
    };
    // Each case has three times: shown, six seconds on (still there), and seven seconds on (gone).
    // One case crosses midnight. The message shown at exactly midnight still clears, so a midnight
    // show differs from the stamp zero of the next test.
    for (const Case &c :
         {Case{at(10, 0, 0), at(10, 0, 6), at(10, 0, 7)}, Case{at(23, 59, 57), at(0, 0, 3, 11), at(0, 0, 4, 11)},
          Case{at(0, 0, 0), at(0, 0, 6), at(0, 0, 7)}}) {
        StationFolder folder(c.shown);
        MainWindow window;
        window.MostraMensagem(QStringLiteral("Bem-vindo"));

        // The clock is moved on and the slot is called by hand; no real timer is waited for.
        core::Clock::setFixed(c.stillThere);
        window.screenMessage().TimerApagaMensagem_Timer();
        EXPECT_EQ(window.mensagem(), QStringLiteral("BEM-VINDO")) << c.shown.toString().toStdString();

        core::Clock::setFixed(c.gone);
        window.screenMessage().TimerApagaMensagem_Timer();
        EXPECT_EQ(window.mensagem(), QString()) << c.shown.toString().toStdString();
        // Clearing empties the text but leaves the label shown.
        EXPECT_FALSE(window.lblMensagem()->isHidden());
    }
}

TEST(ScreenMessage, StampZeroKeepsTheText)
{
    StationFolder folder(at(10, 0, 0));
    MainWindow window;
    window.MostraMensagem(QStringLiteral("Localizando, aguarde..."));
    // With stamp zero, the text is still there an hour later.
    window.setHoraMensagem(0);
    core::Clock::setFixed(at(11, 0, 0));
    window.screenMessage().TimerApagaMensagem_Timer();
    EXPECT_EQ(window.mensagem(), QStringLiteral("LOCALIZANDO, AGUARDE..."));
}

TEST(ScreenMessage, ForwardsToAConnectedDisplayUnlessTold)
{
    StationFolder folder;
    MainWindow window;
    RecordingForwarder display;
    window.setMessageForwarder(&display);

    // Only the first text should reach the display: a true third argument stops forwarding, and a
    // disconnected display is skipped. The forwarded text keeps its own case.
    window.MostraMensagem(QStringLiteral("Acesso liberado"));
    window.MostraMensagem(QStringLiteral("Liberação remota"), {}, true);
    display.isConnected = false;
    window.MostraMensagem(QStringLiteral("Sem conexão"));

    EXPECT_EQ(display.sent, QStringList{QStringLiteral("Acesso liberado")});
}

TEST(ScreenMessage, AFailedForwardIsLoggedAndTheMessageStillClears)
{
    StationFolder folder(at(10, 0, 0));
    MainWindow window;
    RecordingForwarder display;
    display.fails = true;
    window.setMessageForwarder(&display);

    window.MostraMensagem(QStringLiteral("Acesso negado"));
    EXPECT_EQ(window.mensagem(), QStringLiteral("ACESSO NEGADO"));
    // The log is flushed before reading. The entry is keyed by the station time and holds the
    // exception text, then "::" and the method name.
    core::flushErrorLog();
    EXPECT_EQ(core::LeIni(core::ErrorLogSection, QStringLiteral("2026-03-10 10:00:00"), {}, true),
              QStringLiteral("(0) conexão perdida :: MostraMensagem"));

    // Seven seconds on, the message clears even though its forward threw.
    core::Clock::setFixed(at(10, 0, 7));
    window.screenMessage().TimerApagaMensagem_Timer();
    EXPECT_EQ(window.mensagem(), QString());
}

// The decision's failure on a lost server is longer than the big message holds at its size: it
// is shown whole, smaller, every line inside the label; a text longer still keeps its start and
// its end; a short one keeps the style's size.
TEST(ScreenMessage, ALongTextIsShownWholeInsideTheLabelSmallerWhereItMust)
{
    StationFolder folder;
    const QString lost = QStringLiteral(
        "ERRO 3146 - Sem conexão com o servidor do banco de dados 192.168.100.200:3306/academia_unidade_centro: "
        "Lost connection to server during query QMYSQL: Unable to execute query na linha 560");
    // Eighty repeats make a text that cannot fit even at the smallest share, so it has to be cut.
    const QString endless = QStringLiteral("ERRO 3146 - ") + QStringLiteral("Sem conexão ").repeated(80)
                            + QStringLiteral("na linha 560");
    for (const QRect &screen : {QRect(0, 0, 1280, 720), QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)}) {
        SCOPED_TRACE(screen.width());
        MainWindow window(screen);
        QLabel *label = window.lblMensagem();
        // The 36-point design size at this window's scale; the short message must keep it exactly.
        const qreal full = window.layoutScale().points(36);
        // True when the height the label needs for its current width is no more than its height.
        const auto inside = [label] { return label->heightForWidth(label->width()) <= label->height(); };

        window.MostraMensagem(QStringLiteral("Acesso liberado"));
        EXPECT_NEAR(label->font().pointSizeF(), full, 1e-9);

        // This text fits only after shrinking. It stays whole, with the size below full but at
        // least full times SmallestShare.
        window.MostraMensagem(lost);
        EXPECT_EQ(label->text(), core::upper(lost));
        EXPECT_TRUE(inside());
        EXPECT_LT(label->font().pointSizeF(), full);
        EXPECT_GE(label->font().pointSizeF(), full * core::ScreenMessage::SmallestShare);

        // Too long for any size: its start and end are kept, joined by " … ", and it still fits.
        window.MostraMensagem(endless);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("ERRO 3146 - SEM CONEXÃO")));
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("NA LINHA 560")));
        EXPECT_TRUE(label->text().contains(QStringLiteral(" … ")));
        EXPECT_TRUE(inside());
    }
}

TEST(MainWindow, CollisionLabelHidesOnTheNextTick)
{
    StationFolder folder;
    MainWindow window;
    // Showing the collision label starts its timer. One tick both hides the label and stops the
    // timer.
    window.showLblNegada();
    EXPECT_FALSE(window.lblNegada()->isHidden());
    EXPECT_TRUE(window.collisionNoticeTimer()->isActive());
    window.TimerNegado_Timer();
    EXPECT_TRUE(window.lblNegada()->isHidden());
    EXPECT_FALSE(window.collisionNoticeTimer()->isActive());
}

TEST(MainWindow, LogBoxesPutNewLinesFirst)
{
    StationFolder folder;
    MainWindow window;
    EXPECT_FALSE(window.logBoxesVisible());
    window.setLogBoxesVisible(true);
    EXPECT_TRUE(window.logBoxesVisible());
    // The trailing CR LF is dropped and the newest line comes first. Box 2 stays empty.
    window.addLogLine(1, QStringLiteral("primeira\r\n"));
    window.addLogLine(1, QStringLiteral("segunda"));
    EXPECT_EQ(window.rich(1)->toPlainText(), QStringLiteral("segunda\nprimeira"));
    EXPECT_EQ(window.rich(2)->toPlainText(), QString());
}

// However long the day, a box holds its newest lines, and an entry changes only its front and
// the lines it pushes out at the end: nothing else of the text is written again.
TEST(MainWindow, ALogBoxKeepsItsNewestLinesAndEditsOnlyItsEnds)
{
    StationFolder folder;
    MainWindow window;
    QTextDocument *log = window.rich(2)->document();
    // Each contentsChange is recorded as position, characters removed and characters added.
    QList<std::array<int, 3>> changes; // position, removed, added
    QObject::connect(log, &QTextDocument::contentsChange, [&changes](int at, int removed, int added) {
        changes.append({at, removed, added});
    });

    constexpr int Max = core::LogBox::MaxLines;
    // Each entry is 15 characters with its newline. Any edit must change at most 20 characters,
    // either at the start or within the last 20. So an entry may only insert at the front and trim
    // the tail, however full the box.
    for (int i = 1; i <= Max + 500; ++i) {
        changes.clear();
        window.addLogLine(2, QStringLiteral("A: linha %1\r\n").arg(i, 5, 10, QLatin1Char('0')));
        for (const auto &[at, removed, added] : changes) {
            ASSERT_LE(removed, 20) << i;
            ASSERT_LE(added, 20) << i;
            ASSERT_TRUE(at == 0 || at >= log->characterCount() - 20) << i << " " << at;
        }
    }
    window.addLogLine(2, QStringLiteral("entrada\r\ncom duas linhas\r\n"));

    const QStringList lines = window.rich(2)->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), Max);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"entrada", "com duas linhas", "A: linha 01500"}));
    EXPECT_EQ(lines.last(), QStringLiteral("A: linha 00503"));
    // The document keeps no undo history of these edits.
    EXPECT_FALSE(log->isUndoRedoEnabled());
}

TEST(MainWindow, NamedControlsAndStatusLabels)
{
    StationFolder folder;
    MainWindow window;
    // Each name is looked up as the objectName of a QLabel child.
    for (const char *name : {"lblMensagem", "LblInfoExtra", "LblTempo", "LblLeitor", "lblFlag", "LblTpo", "LblIP",
                             "LblNegada", "LblBorda", "picAsterisco(0)", "picAsterisco(5)", "lblHora", "lblData",
                             "LblCheckin", "LblGymPass", "LblTotalPass", "LblApenasUsuarios", "LblAvisoL", "PulsoON"})
        EXPECT_NE(window.findChild<QLabel *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(window.txtSenha(), window.findChild<QLineEdit *>(QStringLiteral("txtSenha")));
    // The password box takes at most six characters and sits at a negative x, off the visible
    // area.
    EXPECT_EQ(window.txtSenha()->maxLength(), 6);
    EXPECT_LT(window.txtSenha()->x(), 0);

    window.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Catraca actuar"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("LblInfoExtra"))->text(), QStringLiteral("Catraca actuar"));
    // The reader label starts as "SENSOR"; the first close button starts disabled.
    EXPECT_EQ(window.label(core::Screen::Label::Leitor), QStringLiteral("SENSOR"));
    EXPECT_FALSE(window.fechaButton(1)->isEnabled());
    EXPECT_EQ(window.fechaButton(3)->text(), QStringLiteral("Att digitais"));
}

TEST(MainWindow, RendersTheKioskWindowToAPicture)
{
    StationFolder folder(at(7, 5, 9));
    // An ini line in section Geral is written before the window reads its settings.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Passada da mensagem (de 1 a 10)=4")});
    // Built at design size, so the grab must come out at exactly that size.
    MainWindow window(QRect(0, 0, MainWindow::DesignWidth, MainWindow::DesignHeight));
    window.setLogBoxesVisible(true);
    window.addLogLine(1, QStringLiteral("10/03/2026 07:05:09 IP CONTROL ID = 192.168.0.20 porta 3001"));
    window.setLabel(core::Screen::Label::InfoExtra,
                    QStringLiteral("Solicitando conexão systemtec ... 192.168.0.30 3000"));
    // The banner is started and stepped 120 times so the picture shows it part-way through its
    // animation.
    window.banner()->start();
    for (int i = 0; i < 120; ++i)
        window.banner()->DrawNeon();
    window.MostraMensagem(QStringLiteral("Acesso liberado\r\nMaria"));

    const QImage picture = window.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(MainWindow::DesignWidth, MainWindow::DesignHeight));
    // The picture is written to a screenshots folder beside the test binary's folder, which is
    // created if absent. Only the save's success is checked.
    const QString folderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(folderPath);
    EXPECT_TRUE(picture.save(folderPath + QStringLiteral("/main-window.png")));
}
