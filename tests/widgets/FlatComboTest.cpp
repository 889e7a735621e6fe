/*
 * Exercises both combo kinds, ComboFlat and ComboFlat14, through the factories in BothKinds. Each
 * test builds a shown host window and reaches the control's inner parts by object name: the Combo1
 * list, the Picture1 frame and the PicDesce arrow. Click signals are counted, and refusals are
 * counted as error lines tagged ComboFlat in a StationFolder log. Most tests are tables of cases
 * run once for each kind.
 */
#include "core/Twips.h"
#include "support/StationFolder.h"
#include "widgets/FlatCombo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::twips;
using testing_support::StationFolder;
using widgets::ComboFlat;
using widgets::ComboFlat14;
using widgets::FlatCombo;

namespace {

using MakeCombo = std::function<FlatCombo *(QWidget *host)>;

// Each factory parents the new control to the host widget, so the host window deletes it.
const MakeCombo makeComboFlat = [](QWidget *host) { return new ComboFlat(host); };
const MakeCombo makeComboFlat14 = [](QWidget *host) { return new ComboFlat14(host); };

struct Kind
{
    const char *name;
    MakeCombo make;
};

const Kind BothKinds[] = {{"ComboFlat", makeComboFlat}, {"ComboFlat14", makeComboFlat14}};

// Reads the items through the control's own ListCount and List, not through the inner list.
QStringList itemsOf(const FlatCombo &combo)
{
    QStringList items;
    for (int i = 0; i < combo.ListCount(); ++i)
        items.append(combo.List(i));
    return items;
}

// The inner QComboBox. Tests set its index directly so that they start with a selection without
// going through the control.
QComboBox *combo1(FlatCombo &combo)
{
    return combo.findChild<QComboBox *>(QStringLiteral("Combo1"));
}

QWidget *part(FlatCombo &combo, const char *name)
{
    return combo.findChild<QWidget *>(QLatin1String(name));
}

// A shown window holding one control, with its Click events counted.
class ComboHost
{
public:
    // window is declared before combo, so it already exists when the factory parents the control
    // to it. The window is shown so that popup and focus checks work.
    explicit ComboHost(const MakeCombo &make) : combo(make(&window))
    {
        QObject::connect(combo, &FlatCombo::Click, [this] { ++clicks; });
        window.resize(600, 200);
        window.show();
    }

    QWidget window;
    FlatCombo *combo;
    int clicks = 0;
};

QStringList numbers(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QString::number(i));
    return items;
}

} // namespace

TEST(FlatCombo, ListOperations)
{
    // A listIndex of -1 means nothing is selected. clicks is the number of Click signals emitted
    // by act, and errors is the number of ComboFlat error lines it logged.
    struct Case
    {
        const char *name;
        QStringList before;
        int selectedBefore;
        std::function<void(FlatCombo &)> act;
        QStringList items;
        int listIndex;
        int clicks;
        int errors;
    };
    const QStringList abc{"a", "b", "c"};
    const Case cases[] = {
        {"an index past the end selects the last item", numbers(91), -1, [](FlatCombo &c) { c.setListIndex(500); },
         numbers(91), 90, 1, 0},
        {"no index selects anything on an empty list",
         {},
         -1,
         [](FlatCombo &c) {
             // On an empty list, each of the three calls still emits a Click even though nothing
             // gets selected.
             for (const int index : {-1, 0, 7})
                 c.setListIndex(index);
         },
         {},
         -1,
         3,
         0},
        {"an index below -1 changes nothing", abc, 1, [](FlatCombo &c) { c.setListIndex(-2); }, abc, 1, 0, 1},
        {"a trailing ';' adds an empty item and the refill selects nothing",
         {"x"},
         0,
         [](FlatCombo &c) { c.setListaPtoVirgula(QStringLiteral("a;b;")); },
         {"a", "b", ""},
         -1,
         0,
         0},
        {"an empty list text keeps the items", abc, 1, [](FlatCombo &c) { c.setListaPtoVirgula({}); }, abc, 1, 0, 0},
        {"a block is appended and the selection stays",
         {"a"},
         0,
         [](FlatCombo &c) { c.AddItemEmBlocoPtoVirgula(QStringLiteral("x;y")); },
         {"a", "x", "y"},
         0,
         0,
         0},
        {"items put into an empty list leave it unselected",
         {},
         -1,
         [](FlatCombo &c) {
             // A lone AddItem does not select anything. In the block, the empty segment between
             // the two semicolons becomes an empty item. An empty block adds nothing, leaving four
             // items.
             c.AddItem(QStringLiteral("a"));
             c.AddItemEmBlocoPtoVirgula(QStringLiteral("b;;c"));
             c.AddItemEmBlocoPtoVirgula({});
         },
         {"a", "b", "", "c"},
         -1,
         0,
         0},
        {"Text selects the item of that text",
         {"Alfa", "Beta"},
         -1,
         [](FlatCombo &c) {
             // The text is matched without regard to case, selects index 1 with one Click, and
             // Text then reads back the item's own spelling.
             c.setText(QStringLiteral("beta"));
             EXPECT_EQ(c.Text(), QStringLiteral("Beta"));
         },
         {"Alfa", "Beta"},
         1,
         1,
         0},
        {"a Text that is no item changes nothing", abc, 0, [](FlatCombo &c) { c.setText(QStringLiteral("z")); }, abc, 0,
         0, 1},
        {"ItemData is kept per item; indexes outside the list change nothing", abc, 2,
         [](FlatCombo &c) {
             // setItemData(3), ItemData(-1) and List(3) are each refused with an error line, which
             // makes three. ItemData(0) on an item that was never set returns 0 without an error.
             c.setItemData(1, 42);
             c.setItemData(3, 7);
             EXPECT_EQ(c.ItemData(1), 42);
             EXPECT_EQ(c.ItemData(0), 0);
             EXPECT_EQ(c.ItemData(-1), 0);
             EXPECT_EQ(c.List(3), QString());
         },
         abc, 2, 0, 3}, // each refusal has a text of its own: none is held back as a repeat
        {"Clear empties the list", abc, 1, [](FlatCombo &c) { c.Clear(); }, {}, -1, 0, 0},
    };
    for (const Kind &kind : BothKinds) {
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + test.name);
            // A fresh folder for each case keeps the error count from carrying over between cases.
            const StationFolder folder;
            ComboHost host(kind.make);
            for (const QString &item : test.before)
                host.combo->AddItem(item);
            // The expected click counts show that setting the inner list's index directly emits no
            // Click.
            combo1(*host.combo)->setCurrentIndex(test.selectedBefore);

            test.act(*host.combo);

            EXPECT_EQ(itemsOf(*host.combo), test.items);
            EXPECT_EQ(host.combo->ListIndex(), test.listIndex);
            EXPECT_EQ(host.clicks, test.clicks);
            EXPECT_EQ(folder.errorLines("ComboFlat"), test.errors);
        }
    }
}

TEST(FlatCombo, RenamingItems)
{
    const StationFolder folder;
    ComboHost flat(makeComboFlat);
    flat.combo->setListaPtoVirgula(QStringLiteral("a;b;c"));
    auto &comboFlat = static_cast<ComboFlat &>(*flat.combo);
    // An index past the end renames nothing and logs one error. The later count shows that
    // ComboFlat14 adds no error.
    comboFlat.setList(1, QStringLiteral("Z"));
    comboFlat.setList(3, QStringLiteral("W"));
    EXPECT_EQ(itemsOf(comboFlat), (QStringList{"a", "Z", "c"}));
    EXPECT_EQ(folder.errorLines("ComboFlat"), 1);

    ComboHost fourteen(makeComboFlat14);
    auto &comboFlat14 = static_cast<ComboFlat14 &>(*fourteen.combo);
    comboFlat14.setListaPtoVirgula(QStringLiteral("a;b;c"));
    // With nothing selected, TrocaTextoAtual leaves the items as they are and logs nothing. Once
    // item 2 is selected, it renames that item and keeps it selected.
    comboFlat14.TrocaTextoAtual(QStringLiteral("Y")); // nothing selected
    EXPECT_EQ(itemsOf(comboFlat14), (QStringList{"a", "b", "c"}));
    comboFlat14.setListIndex(2);
    comboFlat14.TrocaTextoAtual(QStringLiteral("Z"));
    EXPECT_EQ(itemsOf(comboFlat14), (QStringList{"a", "b", "Z"}));
    EXPECT_EQ(comboFlat14.ListIndex(), 2);
    EXPECT_EQ(folder.errorLines("ComboFlat"), 1);
}

TEST(FlatCombo, ArrowOpensTheListAndTakesTheFocusOnlyWhileEnabled)
{
    for (const Kind &kind : BothKinds) {
        for (const bool enabled : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (enabled ? " enabled" : " disabled"));
            ComboHost host(kind.make);
            host.combo->setListaPtoVirgula(QStringLiteral("a;b"));
            host.combo->setEnabled(enabled);

            // A click on the arrow must open the list and move the focus to it only when the
            // control is enabled.
            QTest::mouseClick(part(*host.combo, "PicDesce"), Qt::LeftButton, {}, QPoint(5, 5));

            QComboBox *list = combo1(*host.combo);
            EXPECT_EQ(list->view()->isVisible(), enabled);
            EXPECT_EQ(host.window.focusWidget() == list, enabled);
            list->hidePopup();
        }
    }
}

TEST(FlatCombo, LayoutFollowsTheWidthOnly)
{
    struct Case
    {
        Kind kind;
        int height;
        int frameWidth;
    };
    const Case cases[] = {{BothKinds[0], 300, 3000}, {BothKinds[1], 450, 2940}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.kind.name);
        ComboHost host(test.kind.make);
        FlatCombo &combo = *host.combo;

        // After the first resize, the height snaps to the kind's own value, 300 or 450 twips,
        // while the width is kept. The frame's width is 3000 or 2940 twips, and the arrow sits at
        // 2685 twips for both kinds.
        combo.resize(twips(3000), twips(900));
        EXPECT_EQ(combo.size(), QSize(twips(3000), twips(test.height)));
        EXPECT_EQ(part(combo, "Picture1")->width(), twips(test.frameWidth));
        EXPECT_EQ(part(combo, "PicDesce")->x(), twips(2685));
        EXPECT_EQ(combo1(combo)->width(), twips(3000));

        const QRect frame = part(combo, "Picture1")->geometry();
        const QRect arrow = part(combo, "PicDesce")->geometry();
        const QRect list = combo1(combo)->geometry();
        // A second resize to 700 twips is kept as asked, and no inner part moves.
        combo.resize(twips(3000), twips(700));
        EXPECT_EQ(combo.height(), twips(700));
        EXPECT_EQ(part(combo, "Picture1")->geometry(), frame);
        EXPECT_EQ(part(combo, "PicDesce")->geometry(), arrow);
        EXPECT_EQ(combo1(combo)->geometry(), list);
    }
}

TEST(FlatCombo, KeyPressComesBeforeTheListAndCanChangeOrDropTheKey)
{
    struct Case
    {
        const char *name;
        int replacement; // -1: the handler leaves the key as it is
        QStringList events;
        int listIndex;
    };
    // The handler sees 'c' (99) before the list does. Kept, the key selects cherry with a Click.
    // Replaced by 0, the key is dropped with no Click and the list stays on apple. Replaced by
    // 'b', it selects banana.
    const Case cases[] = {
        {"kept", -1, {"KeyPress 99", "Click"}, 2},
        {"dropped", 0, {"KeyPress 99"}, 0},
        {"changed", 'b', {"KeyPress 99", "Click"}, 1},
    };
    for (const Kind &kind : BothKinds) {
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + test.name);
            ComboHost host(kind.make);
            host.combo->setListaPtoVirgula(QStringLiteral("apple;banana;cherry"));
            host.combo->setListIndex(0);
            QStringList events;
            QObject::connect(host.combo, &FlatCombo::Click, [&] { events.append(QStringLiteral("Click")); });
            host.combo->setKeyPressHandler([&](int &keyAscii) {
                events.append(QStringLiteral("KeyPress %1").arg(keyAscii));
                if (test.replacement >= 0)
                    keyAscii = test.replacement;
            });

            QTest::keyClick(combo1(*host.combo), 'c');

            EXPECT_EQ(events, test.events);
            EXPECT_EQ(host.combo->ListIndex(), test.listIndex);
        }
    }
}

TEST(FlatCombo, ScrollingTheOpenListClicksOnlyInComboFlat14)
{
    // Ninety-one items ensure that the open list has a scroll bar. One scroll step is expected to
    // emit a Click only in ComboFlat14.
    for (const auto &[kind, clicks] : {std::pair{BothKinds[0], 0}, std::pair{BothKinds[1], 1}}) {
        SCOPED_TRACE(kind.name);
        ComboHost host(kind.make);
        for (const QString &item : numbers(91))
            host.combo->AddItem(item);
        QComboBox *list = combo1(*host.combo);
        list->showPopup();

        list->view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);

        EXPECT_EQ(host.clicks, clicks);
        list->hidePopup();
    }
}

TEST(FlatCombo, DrawsAFlatWhiteFieldWithAGreyArrowBlock)
{
    for (const Kind &kind : BothKinds) {
        SCOPED_TRACE(kind.name);
        ComboHost host(kind.make);
        FlatCombo &combo = *host.combo;
        combo.setListaPtoVirgula(QStringLiteral("MMMM;b"));
        combo.setListIndex(0);
        // The font is stored on the control but not passed to the inner list, which keeps a plain
        // DejaVu Sans.
        combo.setFont(QFont(QStringLiteral("DejaVu Serif"), 30, QFont::Bold, true)); // stored only
        EXPECT_EQ(combo1(combo)->font().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_FALSE(combo1(combo)->font().bold());
        EXPECT_FALSE(combo1(combo)->font().italic());
        QImage image(combo.size(), QImage::Format_RGB32);
        // Filling with magenta first makes any unpainted pixel fail the white checks.
        image.fill(Qt::magenta);
        combo.render(&image);

        // The arrow block is taken as the last 20 pixels. To its left, the top and bottom rows and
        // the left column must all be white.
        const int arrowLeft = combo.width() - 20;
        const QColor white(Qt::white);
        for (int x = 0; x < arrowLeft; ++x) {
            EXPECT_EQ(image.pixelColor(x, 0), white) << x;
            EXPECT_EQ(image.pixelColor(x, image.height() - 1), white) << x;
        }
        for (int y = 0; y < image.height(); ++y)
            EXPECT_EQ(image.pixelColor(0, y), white) << y;
        // More than ten dark pixels in the field show that the selected item's text was drawn.
        int darkInField = 0; // the chosen text
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < arrowLeft; ++x)
                darkInField += image.pixelColor(x, y).lightness() < 128;
        EXPECT_GT(darkInField, 10);
        // The arrow block is light grey, and a dark pixel at its middle height marks the arrow.
        EXPECT_EQ(image.pixelColor(arrowLeft + 1, 1), QColor(0xE0, 0xE0, 0xE0));
        EXPECT_LT(image.pixelColor(arrowLeft + 8, image.height() / 2).lightness(), 128); // the arrow
    }
}
