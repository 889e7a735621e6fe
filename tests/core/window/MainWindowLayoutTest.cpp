/*
 * Checks the main window's layout across screen sizes and text lengths. LayoutScale maps the
 * design size onto a screen by a single factor. The layout tests build windows for given screens,
 * fill them through showAsInUse, and then use the grabbed picture and widget geometry to check
 * three things for every toolbar button and shown label: it lies wholly inside the window, it fits
 * its text and it overlaps no other. Further tests cover the title-bar tool tips and button
 * contrast, the latter measured with WCAG relative luminance. Another test covers how long status
 * texts are shortened on screen while the label and its tool tip keep the whole text.
 */
#include "core/window/LayoutScale.h"
#include "core/window/LedBanner.h"
#include "core/window/MainWindow.h"
#include "core/settings/SettingKeys.h"
#include "support/StationFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <cmath>
#include <gtest/gtest.h>

using core::LayoutScale;
using core::MainWindow;
using Label = core::Screen::Label;

namespace {

// Every ancestor up to the window holds the widget's whole rectangle: nothing of it is cut off.
bool wholeInWindow(const QWidget *widget, const QWidget *window)
{
    // Starts from the widget's own rectangle and at each level moves it by that widget's position
    // into its parent's coordinates, then tests it against the parent's rectangle; window must be
    // an ancestor, since the walk follows parents until it meets it.
    QRect area = widget->rect();
    for (const QWidget *w = widget; w != window; w = w->parentWidget()) {
        area.translate(w->pos());
        if (!w->parentWidget()->rect().contains(area))
            return false;
    }
    return true;
}

bool uniform(const QImage &image)
{
    // True when every pixel equals the top-left one, marking a region where nothing was drawn; an
    // empty image counts as uniform.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

QRect inWindow(const QWidget *widget, const QWidget *window)
{
    // Puts widgets with different parents into one coordinate system so their rectangles can be
    // compared.
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// What the window shows at one time in use, with long texts.
void showAsInUse(MainWindow &window)
{
    const auto text = [&window](const QString &name, const QString &value) {
        window.findChild<QLabel *>(name)->setText(value);
    };
    // These long texts are what the fit checks below measure each label against.
    window.setLabel(Label::InfoExtra, QStringLiteral("Solicitando conexão systemtec ... 192.168.100.230 3000"));
    window.setLabel(Label::Tempo, QStringLiteral("ALUNO {12345} FÁBIO APARECIDO DA SILVA\r\n07:05:09 DATA2\r\n"
                                                 "SEM CONEXÃO DE INTERNET PARA VERIFICAR CHECK-IN"));
    window.setLabel(Label::IP, QStringLiteral("192.168.100.200"));
    window.setLabel(Label::Tpo, QStringLiteral("T 5 PR"));
    window.setLabel(Label::Flag, QStringLiteral("L"));
    window.setLabel(Label::Leitor, QStringLiteral("2 LEITORES"));
    text(QStringLiteral("TpoApaga"), QStringLiteral("* PASS 32"));
    text(QStringLiteral("LblScore"), QStringLiteral("SCORE 187"));
    text(QStringLiteral("LblRig"), QStringLiteral("RIG: 200, 180º"));
    text(QStringLiteral("LblGymPass"),
         QStringLiteral("Validação online gympass ativada {4321} conexão em modo xmlhttp"));
    text(QStringLiteral("LblTotalPass"), QStringLiteral("Validação online totalpass ativada {9876 | ****abcd}"));
    text(QStringLiteral("LblCheckin"), QStringLiteral("15-15 ALL"));
    text(QStringLiteral("LblPassNumber"), QStringLiteral("123456789"));
    text(QStringLiteral("LblTotalNumber"), QStringLiteral("123.456.789-00"));
    for (int i = 0; i < 4; ++i)
        text(QStringLiteral("LblSensor(%1)").arg(i), QStringLiteral("S%1").arg(i + 1));
    // Shown here so their places take part in the fit and overlap checks.
    for (const char *name :
         {"LblApenasUsuarios", "PicAniversario", "Picture3", "PicGymPass", "PicTotalPass", "PicIntelbras", "LblLogica",
          "LblSensor(0)", "LblSensor(1)", "LblSensor(2)", "LblSensor(3)", "PulsoON"})
        window.findChild<QWidget *>(QLatin1String(name))->show();
    window.showLblNegada();
    window.setLogBoxesVisible(true);
    window.MostraMensagem(QStringLiteral("Acesso liberado\r\nMaria"));
}

QList<QWidget *> toolbarButtons(const MainWindow &window)
{
    QList<QWidget *> buttons;
    // Fecha's widgets come before ToolbarVs1's, which the title-bar check on the start of the list
    // relies on.
    for (const char *name : {"Fecha", "ToolbarVs1"}) {
        const auto *toolbar = window.findChild<QToolBar *>(QLatin1String(name));
        for (QAction *action : toolbar->actions())
            buttons.append(toolbar->widgetForAction(action));
    }
    return buttons;
}

} // namespace

TEST(LayoutScale, FitsTheDesignAndKeepsMeetingEdges)
{
    const QSize design(1440, 900);
    // The factor is the smaller ratio: 1280/1440 ≈ 0.89 and 720/900 = 0.8 give 0.8, while 1024/900
    // > 1 leaves the width ratio; an empty screen size keeps 1.
    EXPECT_DOUBLE_EQ(LayoutScale::fitting(design, QSize(1280, 720)).factor(), 0.8);
    EXPECT_DOUBLE_EQ(LayoutScale::fitting(design, QSize(1280, 1024)).factor(), 1280.0 / 1440);
    EXPECT_DOUBLE_EQ(LayoutScale::fitting(design, QSize()).factor(), 1.0);

    // Rectangles that meet in the design meet after scaling, whatever the rounding.
    const LayoutScale scale(0.7);
    // For x = 3 the shared edge scales to 2.1; whichever way that is rounded, the left rectangle
    // must end exactly where the right one begins, with no pixel gap or overlap.
    for (int x = 0; x < 40; ++x) {
        const QRect left = scale.rect(QRect(0, 0, x, 10));
        const QRect right = scale.rect(QRect(x, 0, 7, 10));
        EXPECT_EQ(left.x() + left.width(), right.x()) << x;
    }
}

TEST(MainWindowLayout, FitsCommonScreensWithEveryButtonShownAndNoLabelsOverlapping)
{
    struct Case
    {
        QSize screen;
        QSize window;
    };
    // The expected sizes match the 1440 × 900 design at min(width/1440, height/900): 0.8 gives
    // 1152 × 720, 768/900 gives 1228.8, shown as 1229, and 1.2 gives 1728 × 1080.
    for (const Case &c : {Case{QSize(1280, 720), QSize(1152, 720)}, Case{QSize(1366, 768), QSize(1229, 768)},
                          Case{QSize(1920, 1080), QSize(1728, 1080)}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height()).toStdString());
        testing_support::StationFolder folder;
        MainWindow window(QRect(QPoint(0, 0), c.screen));
        showAsInUse(window);

        const QImage picture = window.grab().toImage();
        ASSERT_EQ(picture.size(), c.window);
        // The window must lie within the screen it was given, and no parent may cut off the
        // banner.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.screen).contains(window.geometry()));
        EXPECT_TRUE(wholeInWindow(window.banner(), &window));

        QList<QWidget *> shown;
        for (QWidget *button : toolbarButtons(window)) {
            // Every toolbar button must exist and be visible; a null widget or a hidden button
            // stops the case at once.
            ASSERT_TRUE(button && button->isVisibleTo(&window));
            EXPECT_TRUE(wholeInWindow(button, &window)) << button->toolTip().toStdString();
            shown.append(button);
        }
        // The title-bar buttons are drawn into the picture, not just placed.
        for (QWidget *button : toolbarButtons(window).mid(0, 6)) {
            const QImage drawn = picture.copy(inWindow(button, &window));
            EXPECT_FALSE(uniform(drawn)) << button->toolTip().toStdString();
        }
        // Labels that are hidden or show neither text nor picture are skipped. A word-wrapped
        // label must hold the height its text needs at its current width; any other label must
        // hold its size hint.
        for (QLabel *label : window.findChildren<QLabel *>()) {
            if (!label->isVisibleTo(&window) || (label->text().isEmpty() && label->pixmap().isNull()))
                continue;
            const std::string name = label->objectName().toStdString();
            EXPECT_TRUE(wholeInWindow(label, &window)) << name;
            const QSize needed =
                label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
            EXPECT_LE(needed.width(), label->width()) << name;
            EXPECT_LE(needed.height(), label->height()) << name;
            shown.append(label);
        }
        // Each pair of shown buttons and labels is compared once in window coordinates.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(inWindow(shown[i], &window).intersects(inWindow(shown[j], &window)))
                    << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();

        // mkpath creates the folder beside the application's directory when it is absent, and each
        // save must succeed.
        const QString folderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folderPath);
        EXPECT_TRUE(picture.save(
            folderPath + QStringLiteral("/main-window-%1x%2.png").arg(c.screen.width()).arg(c.screen.height())));

        // The first line of LblTempo keeps the accents of its capitals: "FÁBIO", not "FABIO".
        QLabel *tempo = window.statusLabel(Label::Tempo);
        // Different pictures for the plain and accented names mean the accent above the capital is
        // drawn inside the label.
        window.setLabel(Label::Tempo, QStringLiteral("FABIO"));
        const QImage plain = tempo->grab().toImage();
        window.setLabel(Label::Tempo, QStringLiteral("FÁBIO"));
        EXPECT_NE(tempo->grab().toImage(), plain);
    }
}

TEST(MainWindowLayout, TitleBarButtonsSayWhatTheyDo)
{
    testing_support::StationFolder folder;
    const MainWindow window(QRect(0, 0, 1280, 720));
    const QStringList tips = {QStringLiteral("Liberar acesso"),
                              QStringLiteral("Salvar a posição na tela"),
                              QStringLiteral("Atualizar as digitais em memória"),
                              QStringLiteral("Mostrar as portas seriais deste computador"),
                              QStringLiteral("Minimizar"),
                              QStringLiteral("Fechar")};
    // fechaButton numbers its buttons from 1, so button n carries tip n − 1.
    for (int button = 1; button <= tips.size(); ++button)
        EXPECT_EQ(window.fechaButton(button)->toolTip(), tips.at(button - 1)) << button;
}

TEST(MainWindowLayout, DefaultWindowFitsTheAvailableAreaOfItsScreen)
{
    testing_support::StationFolder folder;
    MainWindow window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The default window stays inside the primary screen's available area and fills it in at least
    // one direction.
    EXPECT_TRUE(available.contains(window.geometry()));
    EXPECT_TRUE(window.width() == available.width() || window.height() == available.height());
}

namespace {

double luminance(QRgb colour)
{
    // WCAG relative luminance linearises each sRGB channel, dividing small values by 12.92 and
    // passing others through the 2.4 power curve, then weights red, green and blue.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The contrast between a picture's background (its commonest colour) and the pixel that
// stands out from it most: what is drawn on the background can be read when it is high.
double strongestContrast(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    // The background starts as colour 0, whose count reads 0 when absent, so the first colour with
    // pixels replaces it; on a tie the colour met first in the hash wins, and that order is
    // unspecified.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    const double base = luminance(background);
    // The ratio (lighter + 0.05) / (darker + 0.05) runs from 1 for equal colours to 21 for black
    // on white, so a uniform picture scores 1.
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double other = luminance(it.key());
        strongest = std::max(strongest, (std::max(base, other) + 0.05) / (std::min(base, other) + 0.05));
    }
    return strongest;
}

} // namespace

// A caption stays readable on hover, a disabled button looks so, and minimise and close stand
// out on the blue strip.
TEST(MainWindowLayout, TitleBarButtonsStayReadable)
{
    testing_support::StationFolder folder;
    MainWindow window(QRect(0, 0, 1280, 720));
    const auto *fecha = window.findChild<QToolBar *>(QStringLiteral("Fecha"));
    // The caption of a button with one, else the whole button.
    const auto drawn = [&](int button, bool hovered) {
        QWidget *widget = fecha->widgetForAction(window.fechaButton(button));
        // Setting WA_UnderMouse renders the hover look without moving the pointer.
        widget->setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage picture = widget->grab().toImage();
        // A captioned button is measured from 4 pixels past its icon, so the icon's colours do not
        // count; a button without a caption is measured whole.
        const int captionStart = window.fechaButton(button)->text().isEmpty() ? 0 : fecha->iconSize().width() + 4;
        return picture.copy(captionStart, 0, picture.width() - captionStart, picture.height());
    };
    for (int button = MainWindow::LiberarAcessoButton; button <= MainWindow::FecharButton; ++button) {
        // Each button is enabled first so it is measured in its active state; 3.0 is the WCAG
        // minimum ratio for large text.
        window.fechaButton(button)->setEnabled(true);
        for (const bool hovered : {false, true})
            EXPECT_GE(strongestContrast(drawn(button, hovered)), 3.0) << button << (hovered ? " hovered" : "");
    }
    const double enabled = strongestContrast(drawn(MainWindow::LiberarAcessoButton, false));
    window.fechaButton(MainWindow::LiberarAcessoButton)->setEnabled(false);
    // Disabling must drop the contrast below 70% of the enabled value, so a greyed button reads as
    // inactive.
    EXPECT_LT(strongestContrast(drawn(MainWindow::LiberarAcessoButton, false)), enabled * 0.7);
}

// A complaint longer than a status line keeps the key and the settings file in sight, the
// file's path shortened before the key's name, and a note appended after them; the window and
// the tool tip keep the whole text. A text that names no key loses its middle, one that fits
// shows whole.
TEST(MainWindowLayout, StatusLineKeepsTheKeyAndFileOfALongComplaint)
{
    testing_support::StationFolder folder;
    // An empty [Geral] section gives the port key no value, so portIn fails and fills complaint,
    // which the checks below expect to name the key and the ini file.
    folder.writeIni({QStringLiteral("[Geral]")});
    const core::SettingKey portKey(QStringLiteral("Porta de comunicação SystemTec"));
    QString complaint;
    ASSERT_FALSE(portKey.portIn({}, &complaint));
    const QString keyNamed =
        QStringLiteral("Catraca SystemTech: Catraca SystemTech sem porta de comunicação válida: ") + complaint;
    // A 211-character text that names no key, too long for the line at either screen size.
    const QString plain = QStringLiteral("Início ") + QString(200, u'x') + QStringLiteral(" fim");
    for (const QSize screen : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        MainWindow window(QRect(QPoint(0, 0), screen));
        auto *line = window.findChild<QLabel *>(QStringLiteral("LblInfoExtra"));
        // The line reaches the labels beside it, as designed.
        EXPECT_EQ(line->width(), window.layoutScale().length(600));

        window.setLabel(Label::InfoExtra, keyNamed);
        // The label keeps the whole text, and so does its tool tip; only the drawn text is
        // shortened to the line's contents width.
        EXPECT_EQ(window.label(Label::InfoExtra), keyNamed);
        EXPECT_EQ(line->toolTip(), keyNamed);
        const QString shown = line->text();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Catraca Sys"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral(" (chave \"Porta de comunicação SystemTec\" ")))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("acesso.ini)"))) << shown.toStdString();

        // A note appended after the place stays, cut at its end only where the key and the file
        // need its room.
        const QString counted = keyNamed + QStringLiteral(" [2 liberações seguidas sem a catraca]");
        window.setLabel(Label::InfoExtra, counted);
        EXPECT_EQ(line->toolTip(), counted);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
        EXPECT_TRUE(line->text().contains(QStringLiteral("(chave \"Porta de comunicação SystemTec\" ")))
            << line->text().toStdString();
        EXPECT_TRUE(line->text().contains(QStringLiteral("acesso.ini) [2 liberações")))
            << line->text().toStdString();

        // The second status line: each of its lines is shortened the same way.
        auto *tempo = window.findChild<QLabel *>(QStringLiteral("LblTempo"));
        const QString person = QStringLiteral("ALUNO {12345} FÁBIO APARECIDO DA SILVA");
        const QString twoLines = person + QStringLiteral("\r\n10:00:00 erro intelbras: ") + complaint;
        window.setLabel(Label::Tempo, twoLines);
        EXPECT_EQ(window.label(Label::Tempo), twoLines);
        EXPECT_EQ(tempo->toolTip(), twoLines);
        // The drawn text is split on \n alone and its first line equals person exactly, so the \r
        // of each \r\n is gone from what is drawn.
        const QStringList shownLines = tempo->text().split(QLatin1Char('\n'));
        ASSERT_EQ(shownLines.size(), 2) << tempo->text().toStdString();
        EXPECT_EQ(shownLines[0], person);
        EXPECT_LE(tempo->fontMetrics().horizontalAdvance(shownLines[1]), tempo->contentsRect().width());
        EXPECT_TRUE(shownLines[1].startsWith(QStringLiteral("10:00:00 erro")) && shownLines[1].contains(QStringLiteral("…"))
                    && shownLines[1].contains(QStringLiteral(" (chave \"Porta de comunicação SystemTec\" "))
                    && shownLines[1].endsWith(QStringLiteral("acesso.ini)")))
            << shownLines[1].toStdString();

        window.setLabel(Label::InfoExtra, plain);
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("Início x"))
                    && line->text().endsWith(QStringLiteral("x fim")) && line->text().contains(QStringLiteral("…")))
            << line->text().toStdString();

        window.setLabel(Label::InfoExtra, QStringLiteral("Catraca actuar"));
        EXPECT_EQ(line->text(), QStringLiteral("Catraca actuar"));
    }
}
