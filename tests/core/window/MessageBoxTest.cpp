/*
 * Checks FormMsgBox and the MostraMsgBox and MensagemErro calls that show it.
 * core::setModalAnswerer lets a callback take a modal dialog and return its result in place of
 * running it. Answerer installs such a callback for its scope, so each box shown in that scope is
 * inspected, has keys or button actions sent to it, and answers with what the callback returns.
 * The cases cover how a style code picks colour, icon, panel and key results, and where typed PIN
 * keys go. They also cover button codes, the error title, options that must not carry to the next
 * box, scaling and centring, and cutting long texts.
 */
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/Twips.h"
#include "core/window/WindowScale.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

using core::FormMsgBox;

namespace {

// Header colours expected: LightRed for the 16-group and styles 0 and 4, Blue for 32, LightBlue
// for 48 and 64.
const QColor LightRed(0xFF, 0x76, 0x6A);
const QColor Blue(0x71, 0x9D, 0xD5);
const QColor LightBlue(0x76, 0xA2, 0xD8);

// Answers every box with what inspect() returns, after letting it look at the box.
class Answerer
{
public:
    explicit Answerer(std::function<int(FormMsgBox &)> inspect)
    {
        // The static_cast assumes every modal shown in the scope is a FormMsgBox. What inspect
        // returns becomes the value MostraMsgBox returns.
        core::setModalAnswerer([inspect](QDialog &dialog) { return inspect(static_cast<FormMsgBox &>(dialog)); });
    }
    // The answerer is reset to empty, so a box shown after this scope never calls a lambda whose
    // captured references are gone.
    ~Answerer() { core::setModalAnswerer({}); }
};

int pressKey(FormMsgBox &box, Qt::Key key)
{
    QTest::keyClick(&box, key);
    // The result is read just after the key; 0 means the key left the box unanswered.
    return box.result();
}

QString title(FormMsgBox &box)
{
    return box.findChild<QLabel *>(QStringLiteral("LblME"))->text();
}

} // namespace

TEST(MessageBox, StyleCodesChooseHeaderIconPanelAndKeys)
{
    using P = FormMsgBox::Panel;
    struct Case
    {
        int style;
        QColor header;
        int icon;
        P panel;
        const char *panelName;
        int enter;
        int escape;
    };
    // The expected key results come from the table. YesNo panels give 6 on Enter and 7 on Escape,
    // OkCancel gives 1 and 2, and OK-only panels give 1 for both.
    const QList<Case> cases = {
        {16, LightRed, 0, P::OkOnlyErro, "PicOkOnlyErro", 1, 1}, {17, LightRed, 0, P::OkCancel, "PicOkCancel", 1, 2},
        {20, LightRed, 0, P::YesNo, "PicYesNo", 6, 7},           {32, Blue, 2, P::OkOnly, "PicOKOnly", 1, 1},
        {33, Blue, 2, P::OkCancel, "PicOkCancel", 1, 2},         {36, Blue, 2, P::YesNo, "PicYesNo", 6, 7},
        {48, LightBlue, 1, P::OkOnly, "PicOKOnly", 1, 1},        {64, LightBlue, 1, P::OkOnly, "PicOKOnly", 1, 1},
        {49, LightBlue, 1, P::OkCancel, "PicOkCancel", 1, 2},    {65, LightBlue, 1, P::OkCancel, "PicOkCancel", 1, 2},
        {52, LightBlue, 1, P::YesNo, "PicYesNo", 6, 7},          {68, LightBlue, 1, P::YesNo, "PicYesNo", 6, 7},
        {0, LightRed, 0, P::OkOnlyErro, "PicOkOnlyErro", 1, 1},  {4, LightRed, 0, P::OkOnlyErro, "PicOkOnlyErro", 1, 1},
    };
    for (const Case &c : cases) {
        for (const bool enter : {true, false}) {
            Answerer answerer([&](FormMsgBox &box) {
                EXPECT_EQ(box.headerColor(), c.header) << c.style;
                EXPECT_EQ(box.shownIcon(), c.icon) << c.style;
                EXPECT_EQ(box.panel(), c.panel) << c.style;
                EXPECT_FALSE(box.findChild<QWidget *>(QString::fromLatin1(c.panelName))->isHidden()) << c.style;
                EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("LblTexto"))->text(), QStringLiteral("Continuar?"));
                // A letter is sent first to check that it neither closes nor answers the box.
                QTest::keyClick(&box, Qt::Key_A);
                EXPECT_FALSE(box.isHidden() && box.result() != 0) << "other keys do nothing";
                return pressKey(box, enter ? Qt::Key_Return : Qt::Key_Escape);
            });
            EXPECT_EQ(core::MostraMsgBox(QStringLiteral("Continuar?"), c.style), enter ? c.enter : c.escape) << c.style;
        }
    }
}

// A PIN typed while a box is up is no answer to it: its digits and the Enter after them go where
// typed keys belong, and the next Enter answers the box.
TEST(MessageBox, DigitsTypedWhileABoxIsUpAndTheirEnterGoToTheReceiver)
{
    QList<std::pair<int, QString>> received;
    // The receiver set here collects each key code and text that the box passes on.
    core::setBoxTypedKeys([&received](int key, const QString &text) { received.append({key, text}); });
    Answerer answerer([](FormMsgBox &box) {
        QTest::keyClicks(&box, QStringLiteral("1234"));
        // The Enter after the digits returns 0 and reaches the receiver as key 13 with empty text.
        // The letter that follows is not passed on, as the expected list shows.
        EXPECT_EQ(pressKey(box, Qt::Key_Return), 0) << "the Enter of the PIN";
        QTest::keyClick(&box, Qt::Key_A);
        return pressKey(box, Qt::Key_Return);
    });
    EXPECT_EQ(core::MostraMsgBox(QStringLiteral("Erro"), core::MsgBoxCritical), core::MsgBoxOk);
    core::setBoxTypedKeys({});
    const QList<std::pair<int, QString>> typed = {{Qt::Key_1, QStringLiteral("1")},
                                                  {Qt::Key_2, QStringLiteral("2")},
                                                  {Qt::Key_3, QStringLiteral("3")},
                                                  {Qt::Key_4, QStringLiteral("4")},
                                                  {13, QString()}};
    EXPECT_EQ(received, typed);
}

TEST(MessageBox, ButtonsAnswerTheirCodes)
{
    // Each row gives a style, the toolbar to use, the index of its action and the code that
    // triggering it must return.
    for (const auto &[style, toolbar, button, code] :
         {std::tuple{33, "ToolbarVs1", 1, core::MsgBoxCancel}, std::tuple{36, "ToolbarVs2", 0, core::MsgBoxYes},
          std::tuple{16, "ToolbarVs3", 0, core::MsgBoxOk}}) {
        Answerer answerer([&, toolbarName = toolbar, index = button](FormMsgBox &box) {
            box.findChild<QToolBar *>(QString::fromLatin1(toolbarName))->actions().at(index)->trigger();
            return box.result();
        });
        EXPECT_EQ(core::MostraMsgBox(QStringLiteral("?"), style), code);
    }
}

TEST(MessageBox, ErrorBoxDefaultTitle)
{
    QString shown;
    int style = -1;
    Answerer answerer([&](FormMsgBox &box) {
        shown = title(box);
        style = int(box.panel());
        return int(core::MsgBoxOk);
    });
    core::MensagemErro(QStringLiteral("Falha"));
    EXPECT_EQ(shown, QStringLiteral("Erro de operação"));
    EXPECT_EQ(style, int(FormMsgBox::Panel::OkOnlyErro));
    // The given title is shown trimmed of its spaces.
    core::MensagemErro(QStringLiteral("Falha"), QStringLiteral("  Catraca "));
    EXPECT_EQ(shown, QStringLiteral("Catraca"));
}

TEST(MessageBox, HeightsAndIconsStartFromTheDesignEveryTime)
{
    struct Seen
    {
        int height;
        int icon;
        qreal textPoints;
        bool special;
    };
    QList<Seen> seen;
    Answerer answerer([&](FormMsgBox &box) {
        const QLabel *text = box.findChild<QLabel *>(QStringLiteral("LblTexto"));
        seen.append({box.height(), box.shownIcon(), text->font().pointSizeF(), box.specialIconShown()});
        return int(core::MsgBoxOk);
    });
    // The last plain call must match the first: 3540 twips high, icon 2, normal text size and no
    // special icon. This shows that each option applies to its own call only.
    core::MostraMsgBox(QStringLiteral("a"), 32);
    core::MostraMsgBox(QStringLiteral("b"), 32, {}, {.fullHeight = true});
    core::MostraMsgBox(QStringLiteral("c"), 32, {},
                       {.iconThree = true, .iconFour = true, .extraHeight = true, .specialIcon = 0});
    core::MostraMsgBox(QStringLiteral("d"), 32, {}, {.iconFour = true});
    core::MostraMsgBox(QStringLiteral("e"), 32);

    ASSERT_EQ(seen.size(), 5);
    const core::LayoutScale scale = core::stationScale(nullptr);
    EXPECT_EQ(seen[0].height, scale.length(core::twips(3540)));
    EXPECT_EQ(seen[1].height, scale.length(core::twips(7215)));
    // extraHeight adds 3000 twips to the 7215 of the full height.
    EXPECT_EQ(seen[2].height, scale.length(core::twips(7215) + core::twips(3000)));
    EXPECT_DOUBLE_EQ(seen[2].textPoints, scale.points(7));
    EXPECT_EQ(seen[2].icon, 3);
    EXPECT_TRUE(seen[2].special);
    EXPECT_EQ(seen[3].icon, 4);
    EXPECT_EQ(seen[4].height, scale.length(core::twips(3540)));
    EXPECT_EQ(seen[4].icon, 2);
    EXPECT_NE(seen[4].textPoints, scale.points(7));
    EXPECT_FALSE(seen[4].special);
}

// The box takes the station's scale, stays centred on the screen and says "OK - entendi" on
// the one button of both OK-only panels.
TEST(MessageBox, LaidOutAtTheStationsScaleWithOneOkCaption)
{
    // Styles 16 and 64 give the two OK-only panels, each tried at two scale factors.
    for (const int style : {16, 64}) {
        for (const qreal factor : {0.8, 1.2}) {
            const core::LayoutScale scale(factor);
            FormMsgBox box(scale);
            box.prepare(QStringLiteral("Impressora não definida!"), style, {}, {});
            // The size is the 11145 by 3540 twips design, scaled.
            EXPECT_EQ(box.size(), scale.size(QSize(core::twips(11145), core::twips(3540))));
            const auto *title = box.findChild<QLabel *>(QStringLiteral("LblME"));
            EXPECT_DOUBLE_EQ(title->font().pointSizeF(), scale.points(14.25));
            EXPECT_TRUE(box.rect().contains(title->geometry()));
            const auto *text = box.findChild<QLabel *>(QStringLiteral("LblTexto"));
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            QList<QString> captions;
            for (const QToolBar *toolbar : box.findChildren<QToolBar *>()) {
                // Toolbars whose panel is hidden are skipped, so the captions come only from the
                // panel shown.
                if (toolbar->parentWidget()->isHidden())
                    continue;
                EXPECT_TRUE(box.rect().contains(toolbar->mapTo(&box, toolbar->rect().bottomRight())));
                for (const QAction *action : toolbar->actions())
                    captions.append(action->text());
            }
            EXPECT_EQ(captions, QList<QString>{FormMsgBox::OkCaption}) << style;
        }
    }

    QRect placed;
    Answerer answerer([&](FormMsgBox &box) {
        placed = box.geometry();
        return int(core::MsgBoxOk);
    });
    core::MostraMsgBox(QStringLiteral("?"));
    // Shown through MostraMsgBox, the box is centred in the primary screen's available area.
    EXPECT_EQ(placed.center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

// A text longer than the box can show keeps its start and its end, where a database failure
// says at which line it happened; a text that fits is shown whole.
TEST(MessageBox, ATextTooLongKeepsItsStartAndItsEnd)
{
    // Two hundred repeats give a text that even the full-height box cannot show whole.
    const QString failure = QStringLiteral("ERRO 3146 - ")
                            + QStringLiteral("NO SUCH COLUMN: DESCRFREEPASS ").repeated(200)
                            + QStringLiteral("NA LINHA 550");
    for (const bool fullHeight : {false, true}) {
        for (const QString &message : {QStringLiteral("Falha curta NA LINHA 3"), failure}) {
            FormMsgBox box(core::LayoutScale(1.0));
            box.prepare(message, 16, {}, {.fullHeight = fullHeight});
            const auto *text = box.findChild<QLabel *>(QStringLiteral("LblTexto"));
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            if (message != failure) {
                EXPECT_EQ(text->text(), message);
                continue;
            }
            EXPECT_TRUE(text->text().startsWith(QStringLiteral("ERRO 3146 - NO SUCH COLUMN"))) << fullHeight;
            EXPECT_TRUE(text->text().endsWith(QStringLiteral("DESCRFREEPASS NA LINHA 550"))) << fullHeight;
            EXPECT_TRUE(text->text().contains(QStringLiteral(" … "))) << fullHeight;
            // The cut text must still be over 100 characters long.
            EXPECT_GT(text->text().size(), 100) << "no more is cut than needed";
        }
    }
}
