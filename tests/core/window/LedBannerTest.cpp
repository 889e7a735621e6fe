/*
 * Tests the scrolling LED banner in two layers. LedScroll alone turns a text width and a step into
 * the positions of one pass and the columns each tick repaints. LedBanner reads its step and
 * advertisement switch from the ini file written by writeSettings, loads messages with
 * CARREGA_BROADCAST, and on each DrawNeon paints a 1404 × 39 picture of 351 × 13 cells from its
 * rendered text label.
 */
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/window/LedBanner.h"
#include "core/window/LedScroll.h"
#include "core/ModalSeam.h"
#include "core/ProgramExit.h"
#include "core/settings/SettingKeys.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

using core::LedBanner;
using core::LedScroll;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// Records the position before each step and stops once advance returns false, so the list ends
// with the last position the pass reaches.
QStringList positionsOfOnePass(qint64 textWidth, qint64 step)
{
    LedScroll scroll;
    scroll.reset(351, textWidth, step);
    QStringList positions;
    do {
        positions.append(QString::number(scroll.position()));
        scroll.nextStep();
    } while (scroll.advance());
    return positions;
}

// The advertisement is stored under a disabling key, so true writes NÃO.
void writeSettings(const StationFolder &folder, const QString &step, bool advertisement = true)
{
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Passada da mensagem (de 1 a 10)=") + step,
                     QStringLiteral("Desabilitar Aviso Murvo (SIM/NÃO)=") + (advertisement ? "NÃO" : "SIM")});
}

// The display cell `cell` (from the left edge) of row `row` is lit.
bool cellLit(const LedBanner &banner, int cell, int row)
{
    // Each cell is a 4 × 3 pixel block, so cell 10 of row 2 is sampled at (42, 7), inside the
    // block; pure red means lit.
    return banner.display().pixelColor(cell * 4 + 2, row * 3 + 1) == QColor(255, 0, 0);
}

bool textPixel(const LedBanner &banner, int column, int row)
{
    return banner.label().valid(column, row) && banner.label().pixelColor(column, row) == QColor(Qt::black);
}

} // namespace

TEST(LedScroll, OnePassRunsFromTheRightEdgeUntilTheTextHasLeft)
{
    const QStringList positions = positionsOfOnePass(100, 5);
    // From -351 in steps of 5, the last position is -351 + 91 × 5 = 104, the first one at or past
    // the text width of 100, giving 92 positions.
    EXPECT_EQ(positions.size(), 92);
    EXPECT_EQ(positions.first(), QStringLiteral("-351"));
    EXPECT_EQ(positions.at(1), QStringLiteral("-346"));
    EXPECT_EQ(positions.last(), QStringLiteral("104"));

    // A zero-width text ends once the display has moved its own width, and a step longer than the
    // whole pass still records its one landing position.
    EXPECT_EQ(positionsOfOnePass(0, 351), (QStringList{QStringLiteral("-351"), QStringLiteral("0")}));
    EXPECT_EQ(positionsOfOnePass(100, 40000), (QStringList{QStringLiteral("-351"), QStringLiteral("39649")}));
}

TEST(LedScroll, FirstStepIsFullLaterStepsDrawOnlyTheNewColumns)
{
    for (const qint64 step : {1, 5, 10}) {
        LedScroll scroll;
        scroll.reset(351, 2000, step);
        // Whatever the step, the first step clears and spans 352 columns; each later one shifts by
        // step cells and repaints step + 1 columns from cell 351 − step, e.g. 346 for a step of 5.
        const LedScroll::Step first = scroll.nextStep();
        EXPECT_TRUE(first.clear);
        EXPECT_EQ(first.lastColumn - first.firstColumn + 1, 352);
        scroll.advance();

        const LedScroll::Step next = scroll.nextStep();
        EXPECT_FALSE(next.clear);
        EXPECT_EQ(next.shiftCells, step);
        EXPECT_EQ(next.lastColumn - next.firstColumn + 1, step + 1);
        EXPECT_EQ(next.firstCell, 351 - step);
    }

    LedScroll frozen;
    // A step of 0 never leaves -351: advance keeps returning true while every step draws nothing,
    // so the text holds still instead of ending its pass.
    frozen.reset(351, 100, 0);
    frozen.nextStep();
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(frozen.advance());
        EXPECT_TRUE(frozen.nextStep().drawsNothing());
        EXPECT_EQ(frozen.position(), -351);
    }
}

TEST(LedBanner, LoadsTheAdvertisementLineThenTheMessagesInOrder)
{
    StationFolder folder;
    TestDatabase db;
    for (const char *text : {"Bom treino!", "Aula de spinning às 19h"})
        db.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QString::fromUtf8(text)}});

    LedBanner banner;
    writeSettings(folder, QStringLiteral("5"));
    banner.CARREGA_BROADCAST();
    EXPECT_EQ(banner.messages(), (QStringList{LedBanner::AdvertisementLine, QStringLiteral("Bom treino!"),
                                              QStringLiteral("Aula de spinning às 19h")}));

    writeSettings(folder, QStringLiteral("5"), false);
    banner.CARREGA_BROADCAST();
    // With the advertisement off, an empty entry keeps its place rather than shifting the
    // messages, and the reload logs nothing.
    EXPECT_EQ(banner.messages().first(), QString());
    EXPECT_EQ(folder.errorLines("CARREGA_BROADCAST"), 0);
}

TEST(LedBanner, KeepsAtMost500MessagesAndStopsAtANullOne)
{
    StationFolder folder;
    TestDatabase db;
    QSqlDatabase connection = core::Database::connection();
    connection.transaction();
    for (int i = 1; i <= 501; ++i)
        db.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QStringLiteral("Mensagem %1").arg(i)}});
    connection.commit();
    LedBanner banner;
    banner.CARREGA_BROADCAST();
    // The 501 entries are the advertisement line plus the first 500 rows; row 501 is dropped and
    // one error line is logged.
    EXPECT_EQ(banner.messages().size(), 501);
    EXPECT_EQ(banner.messages().last(), QStringLiteral("Mensagem 500"));
    EXPECT_EQ(folder.errorLines("CARREGA_BROADCAST"), 1);

    TestDatabase nulls;
    nulls.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QStringLiteral("antes")}});
    nulls.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QVariant()}});
    nulls.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QStringLiteral("depois")}});
    banner.CARREGA_BROADCAST();
    // Reading stops at the null message, so the row after it is never loaded.
    EXPECT_EQ(banner.messages().mid(1), QStringList{QStringLiteral("antes")});
}

TEST(LedBanner, FullFrameLightsTheCellsOfTheTextPixels)
{
    StationFolder folder;
    writeSettings(folder, QStringLiteral("351"));
    LedBanner banner;
    banner.start();    // no database: the advertisement line alone, an error line logged
    banner.DrawNeon(); // the first tick draws nothing: the position was restored
    ASSERT_EQ(banner.position(), 0);
    banner.DrawNeon(); // moved 351 columns: a full drawing with the text from the left edge
    ASSERT_EQ(banner.position(), 351);

    int lit = 0;
    // Every cell must be lit exactly where the label pixel at the same column and row is black;
    // more than 100 lit cells shows that text was drawn at all.
    for (int column = 0; column < 351; ++column) {
        for (int row = 0; row < 13; ++row) {
            ASSERT_EQ(cellLit(banner, column, row), textPixel(banner, column, row)) << column << "," << row;
            lit += textPixel(banner, column, row) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(banner.display().size(), QSize(1404, 39));
    EXPECT_EQ(banner.display().pixelColor(1, 1), QColor(151, 0, 0)); // an unlit cell's highlight
}

TEST(LedBanner, IncrementalStepsPaintTheSameFrameAsAFullDrawing)
{
    StationFolder folder;
    writeSettings(folder, QStringLiteral("7"));
    LedBanner scrolled;
    scrolled.start();
    // With a step of 7 from -351, the loop stops at 41 (-351 + 56 × 7).
    while (scrolled.position() < 40)
        scrolled.DrawNeon();
    const qint64 target = scrolled.position();
    scrolled.DrawNeon();

    // A step of 41 + 351 = 392 brings the second banner from -351 to 41 in one tick. Both then
    // take one more call, and equal pictures show that the shifted frame matches a full repaint.
    writeSettings(folder, QString::number(target + 351));
    LedBanner full;
    full.start();
    full.DrawNeon();
    full.DrawNeon();
    EXPECT_EQ(scrolled.display(), full.display());
}

TEST(LedBanner, AfterTheLastMessageTheListIsReloaded)
{
    StationFolder folder;
    // Step 400 and no advertisement: the empty first entry's pass goes from -351 to 49 and then
    // ends.
    writeSettings(folder, QStringLiteral("400"), false);
    TestDatabase db;
    LedBanner banner;
    banner.start();
    EXPECT_EQ(banner.text(), QString());
    db.insert(QStringLiteral("broadcast"), {{QStringLiteral("Mensagem"), QStringLiteral("Nova mensagem")}});
    banner.DrawNeon(); // the blank pass: -351,
    banner.DrawNeon(); // 49 and out: the list is reloaded and starts again
    EXPECT_EQ(banner.messageIndex(), 0);
    EXPECT_EQ(banner.messages(), (QStringList{QString(), QStringLiteral("Nova mensagem")}));
    banner.DrawNeon();
    banner.DrawNeon();
    EXPECT_EQ(banner.messageIndex(), 1);
    EXPECT_EQ(banner.text(), QStringLiteral("Nova mensagem"));
    EXPECT_EQ(banner.position(), -351);
}

TEST(LedBanner, AStepThatIsNotANumberHoldsTheTextAndLogsOnce)
{
    StationFolder folder;
    writeSettings(folder, QStringLiteral("rápido"));
    LedBanner banner;
    banner.start();
    // An unreadable step keeps the text at -351 for all 20 ticks, and the error is logged once,
    // not once per tick.
    for (int tick = 0; tick < 20; ++tick)
        banner.DrawNeon();
    EXPECT_EQ(banner.position(), -351);
    EXPECT_EQ(folder.errorLines("ResetParams"), 1);
}

TEST(LedBanner, ADrawingErrorSwitchesTheBannerOffWithoutEndingTheProgram)
{
    StationFolder folder;
    writeSettings(folder, QStringLiteral("5"));
    core::GravaIni(core::GeneralSection, core::key::BannerOn.name(), QStringLiteral("SIM"));
    QString boxText;
    // The answerer records the box's text and answers 1 without showing it; the empty exit handler
    // turns a request to end the program into nothing, which programEnded then confirms.
    core::setModalAnswerer([&](QDialog &box) {
        boxText = box.findChild<QLabel *>(QStringLiteral("LblTexto"))->text();
        return 1;
    });
    core::setExitHandler([](int) {});

    LedBanner banner;
    banner.setOn(true);
    // This text area makes the first drawing fail, as the box's "Imagem inválida" ending shows.
    banner.setTextArea(-4, 35);
    banner.start();

    EXPECT_FALSE(banner.isOn());
    EXPECT_EQ(core::LeIni(core::GeneralSection, core::key::BannerOn.name()), QStringLiteral("NÃO"));
    EXPECT_EQ(folder.errorLines("DrawNeon"), 1);
    EXPECT_TRUE(boxText.endsWith(QStringLiteral(" - Imagem inválida")));
    EXPECT_FALSE(core::programEnded());
    core::setModalAnswerer({});
    core::setExitHandler({});
}

TEST(LedBanner, IntervalIsAnyWholeNumberOfMilliseconds)
{
    StationFolder folder;
    for (const auto &[text, expected] :
         {std::pair{"200", std::optional<int>(200)}, std::pair{"100000", std::optional<int>(100000)},
          std::pair{"0", std::optional<int>(0)}, std::pair{"-5", std::optional<int>()},
          std::pair{"", std::optional<int>()}, std::pair{"1x", std::optional<int>()}}) {
        folder.writeIni({QStringLiteral("[Geral]"),
                         core::key::BannerInterval.name() + QLatin1Char('=') + QString::fromLatin1(text)});
        // Any whole number from 0 up is accepted; a negative, an empty value or trailing
        // characters give no interval.
        EXPECT_EQ(LedBanner::readInterval(), expected) << text;
    }
}
