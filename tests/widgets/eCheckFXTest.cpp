/*
 * Checks the picture check box by driving it with real mouse and key events in an active window,
 * recording its signals, and reading rendered pixels. `CheckBoxHost` puts a text box first in tab
 * order and the check box after it, so tabbing from the text box moves the focus to the box's
 * "PicCheck" child. `shownPicture`, `captionColour` and `focusRectangleShows` each read one visual
 * fact back from a rendered image.
 */
#include "core/Twips.h"
#include "widgets/eCheckFX.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using core::twips;
using widgets::eCheckFX;

namespace {

// A shown, active window holding a text box, which has the focus, and the check box after it
// in the tab order; the check box's events are written down.
class CheckBoxHost
{
public:
    CheckBoxHost()
    {
        other->move(10, 30);
        // A height of 17 pixels is 255 twips, the height the box keeps.
        box->setGeometry(10, 10, 200, 17);
        window.resize(300, 60);
        window.show();
        // Key and focus events are only delivered to an active window, so the constructor waits
        // for activation.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Connected only after each case's setup, so signals raised by `setChecked` or `setEnabled`
    // there are not recorded.
    void record()
    {
        QObject::connect(box, &eCheckFX::CheckClick, [this] { events.append(QStringLiteral("CheckClick")); });
        QObject::connect(box, &eCheckFX::MouseDown, [this](int button, int shift, float x, float y) {
            // Button 1 is the left button and 2 the right; the position comes through as floats.
            events.append(QStringLiteral("MouseDown(%1,%2,%3,%4)").arg(button).arg(shift).arg(x).arg(y));
        });
        QObject::connect(box, &eCheckFX::MouseUp, [this](int button, int shift, float x, float y) {
            events.append(QStringLiteral("MouseUp(%1,%2,%3,%4)").arg(button).arg(shift).arg(x).arg(y));
        });
    }

    QImage rendered() const
    {
        QImage image(box->size(), QImage::Format_RGB32);
        box->render(&image);
        return image;
    }

    QWidget *picCheck() const { return box->findChild<QWidget *>(QStringLiteral("PicCheck")); }

    void tabToTheBox() const
    {
        // The text box was created first, so Tab moves the focus from it to the box.
        QTest::keyClick(other, Qt::Key_Tab);
        EXPECT_TRUE(picCheck()->hasFocus());
    }

    QWidget window;
    QLineEdit *other = new QLineEdit(&window);
    eCheckFX *box = new eCheckFX(&window);
    QStringList events;
};

// Which of the four pictures the box shows, -1 for none of them.
int shownPicture(const QImage &rendered)
{
    // The box picture sits in the 13 x 13 square at (1, 2). Each candidate is converted to the
    // image's format so that only the pixels are compared.
    const QImage box = rendered.copy(1, 2, 13, 13);
    for (int index = 0; index < 4; ++index) {
        // Index 0 is unchecked and 1 checked; 2 and 3 are the disabled versions.
        if (box == eCheckFX::PicExemplo(index).convertToFormat(box.format()))
            return index;
    }
    return -1;
}

// The darkest colour of the caption's text.
QColor captionColour(const QImage &rendered)
{
    // Starts at white, so a caption area with no darker pixel returns white.
    QColor darkest(Qt::white);
    for (int y = 2; y < rendered.height() - 2; ++y) {
        // The caption starts at x 21, past the picture, and the scan skips a 2-pixel margin at the
        // top and bottom.
        for (int x = 21; x < rendered.width(); ++x) {
            if (rendered.pixelColor(x, y).lightness() < darkest.lightness())
                darkest = rendered.pixelColor(x, y);
        }
    }
    return darkest;
}

bool focusRectangleShows(const QImage &rendered)
{
    // x is 255 twips, 17 pixels; a grey pixel at y 8 there means the dotted focus rectangle is
    // drawn.
    return rendered.pixelColor(twips(255), 8) == QColor(0x80, 0x80, 0x80);
}

} // namespace

TEST(eCheckFX, InputsEventsAndPictures)
{
    enum class Input { SetSameValue, LeftClick, RightClick, TabAndSpace, Nothing };
    struct Case
    {
        const char *name;
        bool checked;
        bool enabled;
        bool showFocusRect;
        Input input;
        QStringList events;
        bool checkedAfter;
        int picture;
        bool focusRectangle;
    };
    // The space bar raises `MouseDown` at 0, 0, and only when the focus rectangle is switched on;
    // a disabled box shows picture 2 or 3 and a grey caption.
    const Case cases[] = {
        {"setting the same value still raises CheckClick",
         true,
         true,
         false,
         Input::SetSameValue,
         {"CheckClick"},
         true,
         1,
         false},
        {"a left click toggles, then CheckClick and MouseDown",
         false,
         true,
         false,
         Input::LeftClick,
         {"CheckClick", "MouseDown(1,0,5,6)", "MouseUp(1,0,5,6)"},
         true,
         1,
         false},
        {"a disabled box ignores a left click but raises MouseUp",
         false,
         false,
         false,
         Input::LeftClick,
         {"MouseUp(1,0,5,6)"},
         false,
         2,
         false},
        {"a right click neither toggles nor raises MouseDown",
         true,
         true,
         false,
         Input::RightClick,
         {"MouseUp(2,0,5,6)"},
         true,
         1,
         false},
        {"with the focus rectangle the space bar toggles",
         false,
         true,
         true,
         Input::TabAndSpace,
         {"CheckClick", "MouseDown(1,0,0,0)"},
         true,
         1,
         true},
        {"without the focus rectangle the space bar does nothing",
         false,
         true,
         false,
         Input::TabAndSpace,
         {},
         false,
         0,
         false},
        {"a disabled checked box shows the greyed checked picture",
         true,
         false,
         false,
         Input::Nothing,
         {},
         true,
         3,
         false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CheckBoxHost host;
        host.box->setChecked(test.checked);
        host.box->setEnabled(test.enabled);
        host.box->setShowFocusRect(test.showFocusRect);
        host.record();

        switch (test.input) {
        case Input::SetSameValue:
            host.box->setChecked(test.checked);
            break;
        case Input::LeftClick:
            QTest::mouseClick(host.box, Qt::LeftButton, {}, QPoint(5, 6));
            break;
        case Input::RightClick:
            QTest::mouseClick(host.box, Qt::RightButton, {}, QPoint(5, 6));
            break;
        case Input::TabAndSpace:
            host.tabToTheBox();
            QTest::keyClick(host.picCheck(), Qt::Key_Space);
            break;
        case Input::Nothing:
            break;
        }

        EXPECT_EQ(host.events, test.events);
        EXPECT_EQ(host.box->Checked(), test.checkedAfter);
        const QImage rendered = host.rendered();
        EXPECT_EQ(shownPicture(rendered), test.picture);
        EXPECT_EQ(captionColour(rendered), test.enabled ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(focusRectangleShows(rendered), test.focusRectangle);
    }
}

TEST(eCheckFX, FocusRectangleGoesWithTheFocus)
{
    CheckBoxHost host;
    host.box->setShowFocusRect(true);
    host.tabToTheBox();
    EXPECT_TRUE(focusRectangleShows(host.rendered()));

    host.other->setFocus();
    EXPECT_FALSE(focusRectangleShows(host.rendered()));
}

TEST(eCheckFX, HeightStaysAt255Twips)
{
    CheckBoxHost host;
    // The width follows the request, but the height is forced back to 255 twips.
    host.box->resize(twips(3000), twips(600));
    EXPECT_EQ(host.box->size(), QSize(twips(3000), twips(255)));
}
