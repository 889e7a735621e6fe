/*
 * Checks the tiled progress bar and its tile pictures by rendering the widget into images and
 * reading pixels. `LoadingBar` builds a bar with fixed settings inside a shown window. `tiles()`
 * turns one rendered line along the bar into runs of tile pixels, and `repaintedBy()` collects the
 * screen region that one change makes the bar repaint. With the horizontal size, tile i should
 * cover pixels 3 + 9i to 10 + 9i: 8 pixels of tile, then 1 of space, starting 3 pixels in. Most
 * expected spans below follow from that.
 */
#include "core/Clock.h"
#include "core/Twips.h"
#include "support/StationFolder.h"
#include "widgets/BarPictures.h"
#include "widgets/HzxYProgressBar.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using core::twips;
using testing_support::StationFolder;
using widgets::barPicture;
using widgets::HzxYProgressBar;

namespace {

// The bar's back colour, and the colour that `tiles()` treats as "no tile".
const QColor Background(0xEE, 0xEE, 0xEE);
// `twips()` converts 15 twips to one pixel here, so 7020 gives 468 and 810 gives 54; `Vertical` is
// the same bar turned on its side.
const QSize Horizontal(twips(7020), twips(810)); // 468 x 54
const QSize Vertical(twips(810), twips(7020));

using Span = std::pair<int, int>; // first and last pixel of one tile along the bar

// Gathers the regions the bar repaints on screen.
class PaintRecorder : public QObject
{
public:
    // Collects paint regions until `repaintedBy()` clears it.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returns false so the paint event still reaches the bar and the bar really draws.
        return false;
    }
};

// The bar of the window that loads the other units' fingerprints: colour set 2, plain border,
// background EEEEEE, one pixel between the 8 x 10 tiles, filling left to right.
class LoadingBar
{
public:
    explicit LoadingBar(QSize size = Horizontal, int direction = 1)
    {
        bar->setGeometry(QRect(QPoint(0, 0), size));
        // 1 fills left to right; the other directions appear in `FillDirections`.
        bar->setBarFillDirection(direction);
        bar->setBarColorSet(2);
        bar->setBarBorderStyle(0);
        bar->setBackColor(Background);
        bar->setBarSpaceBetweenImages(1);
        window.resize(size + QSize(10, 10));
        window.show();
        // Lets the first show and paint finish before the filter goes in, so that paint is never
        // recorded.
        QCoreApplication::processEvents();
        bar->installEventFilter(&recorder);
    }

    // Paints into an off-screen image, so the pixels checked do not depend on the window system.
    QImage rendered() const
    {
        QImage image(bar->size(), QImage::Format_RGB32);
        // Any pixel the bar leaves unpainted stays magenta, which is not `Background`, so
        // `tiles()` would count it as tile and the span checks would fail.
        image.fill(Qt::magenta);
        bar->render(&image);
        return image;
    }

    // The runs of tile pixels along the middle line of the bar.
    std::vector<Span> tiles() const
    {
        const QImage image = rendered();
        // Directions 0 and 1 run along the width; 2 and 3 run along the height.
        const bool horizontal = bar->BarFillDirection() <= 1;
        const int length = horizontal ? image.width() : image.height();
        std::vector<Span> runs;
        for (int along = 0; along < length; ++along) {
            const QPoint at = horizontal ? QPoint(along, image.height() / 2) : QPoint(image.width() / 2, along);
            // The one-pixel gap between tiles is background, so each tile becomes its own run.
            if (image.pixelColor(at) == Background)
                continue;
            // A pixel right after the current run extends that run; otherwise a new run starts.
            if (!runs.empty() && runs.back().second == along - 1)
                runs.back().second = along;
            else
                runs.emplace_back(along, along);
        }
        return runs;
    }

    // What the bar repaints on screen for one change.
    QRegion repaintedBy(const std::function<void()> &change)
    {
        // Flushes paints that are already pending, so only the ones caused by `change` are
        // counted.
        QCoreApplication::processEvents();
        recorder.painted = QRegion();
        change();
        QCoreApplication::processEvents();
        return recorder.painted;
    }

    QWidget window;
    // The window owns the bar and deletes it.
    HzxYProgressBar *bar = new HzxYProgressBar(&window);
    PaintRecorder recorder;
};

} // namespace

// The expected last spans follow the tile formula: value 50 of 100 gives tile 25 at 228..235. Tile
// 51 starts at 462 but the track ends at 463, so only 2 of its pixels show.
TEST(HzxYProgressBar, FilledBarDrawsWholeTilesAndAtMostOnePartialOne)
{
    struct Case
    {
        const char *name;
        int min;
        int max;
        int from;
        int to;
        std::size_t count;
        Span first;
        Span last;
    };
    const Case cases[] = {
        {"0 to 50: 205.5 rounds to 206, tile 25 is whole", 0, 100, 0, 50, 26, {3, 10}, {228, 235}},
        {"0 to 100: tile 51 partly, cut at the track end", 0, 100, 0, 100, 52, {3, 10}, {462, 463}},
        {"0 to 1: tile 0 whole", 0, 100, 0, 1, 1, {3, 10}, {3, 10}},
        {"50 to 100 in 50..150 draws as 0 to 50 in 0..100", 50, 150, 50, 100, 26, {3, 10}, {228, 235}},
        {"68.5 rounds to 68: 4 pixels of tile 8", 0, 120, 0, 20, 9, {3, 10}, {75, 78}},
        {"50 to 60 goes on from tile 25", 0, 100, 50, 60, 31, {3, 10}, {273, 280}},
        {"far above Max fills the track", 0, 100, 0, 2000000000, 52, {3, 10}, {462, 463}},
        {"0 after 1 clears the track", 0, 100, 1, 0, 0, {}, {}},
        {"below Min clears the track", 0, 100, 50, -1000, 0, {}, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        LoadingBar loading;
        // `Max` is set before `Min` because the bar refuses a `Min` that is not below `Max`. With
        // min 50 and max 150, setting `Min` first would be refused while `Max` is still 100.
        loading.bar->setMax(test.max);
        loading.bar->setMin(test.min);
        // Setting `from` first checks that drawing goes on correctly from the previously drawn
        // value, not only from an empty track.
        loading.bar->setValue(test.from);
        loading.bar->setValue(test.to);

        const std::vector<Span> tiles = loading.tiles();
        ASSERT_EQ(tiles.size(), test.count);
        if (tiles.empty())
            continue;
        EXPECT_EQ(tiles.front(), test.first);
        EXPECT_EQ(tiles.back(), test.last);
        // Every tile except the last must be whole and in its formula position; only the last may
        // be cut short.
        for (std::size_t i = 0; i + 1 < tiles.size(); ++i)
            EXPECT_EQ(tiles[i], Span(3 + 9 * int(i), 10 + 9 * int(i)));
    }
}

// The first case repaints x 228 to 280, from tile 25 through tile 30, and the 48 pixels of tile
// thickness starting at y 3. The cleared track is x 3 to 463.
TEST(HzxYProgressBar, AValueChangeRepaintsOnlyWhatItDraws)
{
    struct Case
    {
        const char *name;
        int from;
        int to;
        QRect repainted;
    };
    const Case cases[] = {
        {"the tiles from the last drawn value's tile on", 50, 60, QRect(228, 3, 53, 48)},
        {"the cleared track", 1, 0, QRect(3, 3, 461, 48)},
        {"nothing for the same value", 50, 50, QRect()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        LoadingBar loading;
        loading.bar->setValue(test.from);
        const QRegion repainted = loading.repaintedBy([&] { loading.bar->setValue(test.to); });
        EXPECT_EQ(repainted.boundingRect(), test.repainted);
    }
}

TEST(HzxYProgressBar, FillDirections)
{
    struct Case
    {
        const char *name;
        QSize size;
        int direction;
        Span first;
        Span last;
    };
    // The right-to-left bar ends at 463, like the left-to-right one. The vertical bottom-to-top
    // bar ends one pixel further, at 464.
    const Case cases[] = {
        {"right to left", Horizontal, 0, {231, 238}, {456, 463}},
        {"bottom to top", Vertical, 2, {232, 239}, {457, 464}},
        {"top to bottom", Vertical, 3, {3, 10}, {228, 235}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        LoadingBar loading(test.size, test.direction);
        loading.bar->setValue(50);

        const std::vector<Span> tiles = loading.tiles();
        ASSERT_EQ(tiles.size(), 26u);
        EXPECT_EQ(tiles.front(), test.first);
        EXPECT_EQ(tiles.back(), test.last);
        const QImage image = loading.rendered();
        // Position 27 is the middle across the 54-pixel bar, and last.first + 4 is the middle of
        // the last tile.
        const QPoint tileMiddle =
            test.direction == 0 ? QPoint(test.last.first + 4, 27) : QPoint(27, test.last.first + 4);
        EXPECT_NE(image.pixelColor(tileMiddle), Background);
        // Position 2 across is inside the 3-pixel margin, so it must stay background.
        const QPoint outside = test.direction == 0 ? QPoint(test.last.first, 2) : QPoint(2, test.last.first);
        EXPECT_EQ(image.pixelColor(outside), Background); // tiles are 48 thick, 3 pixels in
    }
}

TEST(HzxYProgressBar, MovingBlockFollowsTheValueAndStaysAtMin)
{
    LoadingBar loading;
    // Style 1 draws a block of three tiles placed by the value instead of a fill from the start.
    // Value 0 leaves the block where it was, and 100 puts it against the track end.
    loading.bar->setBarStyle(1);
    loading.bar->setValue(50);
    const std::vector<Span> atHalf{{220, 227}, {229, 236}, {238, 245}};
    EXPECT_EQ(loading.tiles(), atHalf);

    loading.bar->setValue(0);
    EXPECT_EQ(loading.tiles(), atHalf);

    loading.bar->setValue(100);
    EXPECT_EQ(loading.tiles(), (std::vector<Span>{{438, 445}, {447, 454}, {456, 463}}));
}

// `border` is the colour of the plain border when the bar is enabled.
TEST(HzxYProgressBar, BorderAndWindowShape)
{
    const QColor border(0x98, 0x9C, 0xA0);
    LoadingBar loading;
    loading.bar->setValue(50);
    // With border style 0 the mask covers the corner pixel, and the left edge shows the
    // background.
    EXPECT_TRUE(loading.bar->mask().contains(QPoint(0, 0)));
    EXPECT_EQ(loading.rendered().pixelColor(0, 27), Background);

    loading.bar->setBarBorderStyle(1);
    // Border style 1 cuts the mask at the corners but keeps the middle of each edge.
    EXPECT_FALSE(loading.bar->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(loading.bar->mask().contains(QPoint(0, 27)));
    EXPECT_FALSE(loading.bar->mask().contains(QPoint(0, 53)));
    QImage image = loading.rendered();
    EXPECT_EQ(image.pixelColor(0, 27), border);
    EXPECT_EQ(image.pixelColor(233, 0), border);
    const QColor tile = image.pixelColor(230, 27);
    EXPECT_NE(tile, Background);

    loading.bar->setEnabled(false);
    image = loading.rendered();
    // Disabling the bar changes only the border colour; the tile pixel keeps its colour.
    EXPECT_EQ(image.pixelColor(0, 27), QColor(195, 195, 176));
    EXPECT_EQ(image.pixelColor(230, 27), tile);

    loading.bar->setValue(-1000); // clears the track, not the border
    EXPECT_EQ(loading.rendered().pixelColor(0, 27), QColor(195, 195, 176));
}

TEST(HzxYProgressBar, BarsTooSmallForATileDrawNone)
{
    // The sizes are too short, too thin, or both for one 8 x 10 tile inside the 3-pixel margin.
    // Both bar styles must then leave every pixel background.
    for (const QSize size : {QSize(6, 54), QSize(468, 6), QSize(1, 1)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        LoadingBar loading(size);
        for (const int style : {0, 1}) {
            loading.bar->setBarStyle(style);
            loading.bar->setValue(50);
            loading.bar->setValue(10);
            const QImage image = loading.rendered();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    ASSERT_EQ(image.pixelColor(x, y), Background) << x << "," << y;
            }
        }
    }
}

TEST(HzxYProgressBar, RefusedSetsChangeNothing)
{
    // Provides the folder whose error log `errorLines` counts per widget name.
    const StationFolder folder;
    LoadingBar loading;
    loading.bar->setValue(50);
    const QImage picture = loading.bar->Bar_Pic();

    // The property takes the out-of-range set 9, but the picture stays and one error line is
    // written.
    loading.bar->setBarColorSet(9);
    EXPECT_EQ(loading.bar->BarColorSet(), 9);
    EXPECT_EQ(loading.bar->Bar_Pic(), picture);
    EXPECT_EQ(folder.errorLines("HzxYProgressBar"), 1);

    // The advance puts the second error in a new second, so it is written as its own line.
    core::Clock::advance(1); // a repeat within the second would only be counted
    loading.bar->setBarFillDirection(7);
    loading.bar->setBarColorSet(3); // no picture name for that direction
    EXPECT_EQ(loading.bar->Bar_Pic(), picture);
    EXPECT_EQ(folder.errorLines("HzxYProgressBar"), 2);

    // Each of these would leave `Min` not below `Max`, so all three are refused.
    loading.bar->setMin(100);
    loading.bar->setMin(150);
    loading.bar->setMax(0);
    EXPECT_EQ(loading.bar->Min(), 0);
    EXPECT_EQ(loading.bar->Max(), 100);
}

TEST(BarPictures, EightColourSetsInTwoOrientations)
{
    for (int set = 1; set <= 8; ++set) {
        SCOPED_TRACE(set);
        // Picture names are "PRG", the colour set, then an orientation digit: 0 for horizontal and
        // 1 for vertical. The lookup ignores letter case, as the "prg" and "Prg" names show.
        const QImage horizontal = barPicture(QStringLiteral("PRG%1").arg(set) + QLatin1Char('0'));
        const QImage vertical = barPicture(QStringLiteral("prg%1").arg(set) + QLatin1Char('1'));
        ASSERT_EQ(horizontal.size(), QSize(8, 10));
        ASSERT_EQ(vertical.size(), QSize(10, 8));
        // The vertical picture is the horizontal one mirrored across its diagonal.
        for (int along = 0; along < 8; ++along) {
            for (int across = 0; across < 10; ++across)
                EXPECT_EQ(horizontal.pixel(along, across), vertical.pixel(across, along));
        }
        EXPECT_LT(horizontal.pixelColor(0, 4).lightness(), horizontal.pixelColor(0, 0).lightness());
        // `set % 8 + 1` compares each set with the next one, wrapping from 8 back to 1.
        EXPECT_NE(horizontal, barPicture(QStringLiteral("PRG%1").arg(set % 8 + 1) + QLatin1Char('0')));
    }
    EXPECT_FALSE(barPicture(QStringLiteral("Prg51")).isNull());
    // The names have, in order: an unknown set, an unknown orientation, a missing orientation
    // digit, an extra digit, and a wrong prefix.
    for (const char *name : {"PRG90", "PRG12", "PRG1", "PRG010", "XPRG10"})
        EXPECT_TRUE(barPicture(QLatin1String(name)).isNull()) << name;
}
