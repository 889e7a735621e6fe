/*
 * Builds and runs the station's own message box: a frameless dialog laid out in twips, with a
 * coloured header, a framed text area, stacked icon labels and four hidden button panels. prepare
 * takes the header colour, the icon and the button panel from the style through lookFor. It then
 * applies the height and icon options, and scales the window and fits the text last, so it runs
 * once before the box is shown. MostraMsgBox runs the box modally and returns the code of the
 * button chosen; showErrorWithoutWaiting shows one without blocking. Digit keys can be diverted to
 * a receiver set with setBoxTypedKeys.
 */
#include "core/window/MessageBox.h"

#include "core/window/DesignColours.h"
#include "core/window/DragLabel.h"
#include "core/FittedText.h"
#include "core/ModalSeam.h"
#include "core/TextHelpers.h"
#include "core/Twips.h"
#include "core/window/WindowScale.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <utility>

namespace core {

namespace {

// Shared by every FormMsgBox; empty until setBoxTypedKeys, and while empty digit keys get no
// special handling.
BoxTypedKeys boxTypedKeys;
// Sent to the receiver in place of Qt's own Enter key value when Enter ends a run of typed digits.
constexpr int EnterKeyCode = 13;

const QColor CriticalHeader(0xFF, 0x76, 0x6A);
const QColor QuestionHeader(0x71, 0x9D, 0xD5);
const QColor InformationHeader(0x76, 0xA2, 0xD8);

// Designed sizes, in twips.
constexpr int DesignWidth = 11145;
constexpr int DesignHeight = 7215;
constexpr int HeaderHeight = 750;
constexpr int FrameLeft = 120;
constexpr int FrameTop = 780;
constexpr int FrameHeight = 5595;
constexpr int ShapeLeft = 120;
constexpr int ShapeTop = 300;
constexpr int ShapeHeight = 5160;
constexpr int TextLeft = 1170;
constexpr int TextTop = 390;
constexpr int TextHeight = 4965;
constexpr int PanelTop = 6420;
constexpr int PanelHeight = 795;
constexpr int ExtraHeight = 3000;

struct StyleLook
{
    QColor header;
    // Index into m_icons, in the order of the pictures list built by the constructor.
    int icon;
    FormMsgBox::Panel panel;
};

// The style must be exactly one icon flag combined with one button flag; any other value falls
// back to the critical Ok-only look. Exclamation shares Information's look, so the warning picture
// is reached only through options.iconThree. Example: MsgBoxQuestion | MsgBoxYesNo gives the
// 0x719DD5 header, icon 2 (question) and the YesNo panel.
StyleLook lookFor(int style)
{
    using P = FormMsgBox::Panel;
    switch (style) {
    case MsgBoxCritical | MsgBoxOkOnly:
        return {CriticalHeader, 0, P::OkOnlyErro};
    case MsgBoxCritical | MsgBoxOkCancel:
        return {CriticalHeader, 0, P::OkCancel};
    case MsgBoxCritical | MsgBoxYesNo:
        return {CriticalHeader, 0, P::YesNo};
    case MsgBoxQuestion | MsgBoxOkOnly:
        return {QuestionHeader, 2, P::OkOnly};
    case MsgBoxQuestion | MsgBoxOkCancel:
        return {QuestionHeader, 2, P::OkCancel};
    case MsgBoxQuestion | MsgBoxYesNo:
        return {QuestionHeader, 2, P::YesNo};
    case MsgBoxExclamation | MsgBoxOkOnly:
    case MsgBoxInformation | MsgBoxOkOnly:
        return {InformationHeader, 1, P::OkOnly};
    case MsgBoxExclamation | MsgBoxOkCancel:
    case MsgBoxInformation | MsgBoxOkCancel:
        return {InformationHeader, 1, P::OkCancel};
    case MsgBoxExclamation | MsgBoxYesNo:
    case MsgBoxInformation | MsgBoxYesNo:
        return {InformationHeader, 1, P::YesNo};
    default:
        return {CriticalHeader, 0, P::OkOnlyErro};
    }
}

// Every icon is placed at the same spot and created hidden, so prepare only has to show the one it
// wants; the size stays 48 pixels while the position is in twips.
QLabel *iconLabel(QWidget *parent, const QString &name, QStyle::StandardPixmap pixmap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(parent->style()->standardIcon(pixmap).pixmap(48, 48));
    label->setScaledContents(true);
    label->setGeometry(twips(360), twips(600), 48, 48);
    label->hide();
    return label;
}

// Keeps the widget's width and top-left corner and lengthens it downwards.
void grow(QWidget *widget, int byTwips)
{
    widget->resize(widget->width(), widget->height() + twips(byTwips));
}

} // namespace

// All children are placed at their design sizes in twips, and no icon or panel is visible until
// prepare picks them.
FormMsgBox::FormMsgBox(const LayoutScale &scale, QWidget *parent) : QDialog(parent), m_scale(scale)
{
    setObjectName(QStringLiteral("FormMsgBox"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    setFixedSize(twips(DesignWidth), twips(DesignHeight));
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);

    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("Picture1(0)"));
    m_header->setGeometry(0, 0, twips(DesignWidth), twips(HeaderHeight));
    m_header->setAutoFillBackground(true);

    m_title = new QLabel(QStringLiteral("Mensagem do sistema"), m_header);
    m_title->setObjectName(QStringLiteral("LblME"));
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    titleFont.setPointSizeF(14.25);
    m_title->setFont(titleFont);
    m_title->setGeometry(twips(240), twips(30), twips(DesignWidth - 480), twips(420));
    auto *subtitle = new QLabel(QStringLiteral("Precisamos da sua atenção na informação abaixo."), m_header);
    subtitle->setGeometry(twips(240), twips(450), twips(DesignWidth - 480), twips(270));
    for (QLabel *white : {m_title, subtitle}) {
        QPalette text = white->palette();
        text.setColor(QPalette::WindowText, Qt::white);
        white->setPalette(text);
    }
    auto *move = new DragLabel(m_header);
    move->setObjectName(QStringLiteral("LblMove"));
    move->setGeometry(m_header->rect());

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("FrameInformacao"));
    m_frame->setGeometry(twips(FrameLeft), twips(FrameTop), twips(DesignWidth - 2 * FrameLeft), twips(FrameHeight));
    auto *frameCaption = new QLabel(QStringLiteral(" Informação "), m_frame);
    frameCaption->move(0, 0);

    m_shape = new QFrame(m_frame);
    m_shape->setObjectName(QStringLiteral("Shape1(0)"));
    // The parentheses in the object name are escaped because the selector would not match the name
    // otherwise.
    m_shape->setStyleSheet(QStringLiteral("#Shape1\\(0\\) { background: #E6E6E6; border-radius: 10px; }"));
    m_shape->setGeometry(twips(ShapeLeft), twips(ShapeTop), m_frame->width() - 2 * twips(ShapeLeft),
                         twips(ShapeHeight));

    auto *version = new QLabel(QStringLiteral(" %1 ").arg(QCoreApplication::applicationVersion()), m_frame);
    version->setObjectName(QStringLiteral("LblVersao"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Right-aligned on the caption row, 100 twips in from the frame's right edge.
    version->setGeometry(m_frame->width() - twips(2000), 0, twips(1900), twips(270));

    // These indices are the ones lookFor and the options use: 0 critical, 1 information, 2
    // question, 3 warning, 4 yes.
    const QList<QStyle::StandardPixmap> pictures = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
                                                    QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning,
                                                    QStyle::SP_DialogYesButton};
    for (int i = 0; i < pictures.size(); ++i)
        m_icons.append(iconLabel(m_frame, QStringLiteral("PictIco(%1)").arg(i), pictures.at(i)));
    m_specialIcon = iconLabel(m_frame, QStringLiteral("PicIcoExclusivo(0)"), QStyle::SP_DialogHelpButton);

    m_text = new QLabel(m_frame);
    m_text->setObjectName(QStringLiteral("LblTexto"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setGeometry(twips(TextLeft), twips(TextTop), m_frame->width() - twips(TextLeft + 2 * ShapeLeft),
                        twips(TextHeight));
    QPalette grey = m_text->palette();
    grey.setColor(QPalette::WindowText, DarkGrey);
    m_text->setPalette(grey);

    // prepare indexes this list by the integer value of a Panel, so its order has to follow the
    // enum's values.
    m_panels = {
        buildPanel(Panel::OkOnly, QStringLiteral("PicOKOnly"), QStringLiteral("Toolbar"), {{OkCaption, MsgBoxOk}}),
        buildPanel(Panel::OkOnlyErro, QStringLiteral("PicOkOnlyErro"), QStringLiteral("ToolbarVs3"),
                   {{OkCaption, MsgBoxOk}}),
        buildPanel(Panel::OkCancel, QStringLiteral("PicOkCancel"), QStringLiteral("ToolbarVs1"),
                   {{QStringLiteral("Ok - continuar"), MsgBoxOk}, {QStringLiteral("Sair - cancelar"), MsgBoxCancel}}),
        buildPanel(Panel::YesNo, QStringLiteral("PicYesNo"), QStringLiteral("ToolbarVs2"),
                   {{QStringLiteral("Sim - continuar"), MsgBoxYes}, {QStringLiteral("Não - cancelar"), MsgBoxNo}}),
    };
}

// Each button closes the dialog with its code as the result of the modal run. The toolbar is
// fitted to its buttons, right-aligned 240 twips from the edge and centred vertically. The panel
// starts hidden.
QFrame *FormMsgBox::buildPanel(Panel panel, const QString &name, const QString &toolbarName,
                               const QList<QPair<QString, int>> &buttons)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(name);
    frame->setGeometry(0, twips(PanelTop), twips(DesignWidth), twips(PanelHeight));
    auto *toolbar = new QToolBar(frame);
    toolbar->setObjectName(toolbarName);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const auto &[caption, code] : buttons) {
        QAction *action = toolbar->addAction(caption);
        connect(action, &QAction::triggered, this, [this, answer = code] { done(answer); });
    }
    toolbar->adjustSize();
    toolbar->move(frame->width() - toolbar->width() - twips(240), (frame->height() - toolbar->height()) / 2);
    frame->setProperty("panel", static_cast<int>(panel));
    frame->hide();
    return frame;
}

// Shows widgets but never hides ones that an earlier call showed, so each box is prepared once.
// Scaling comes after every twips geometry has been set, and the text is fitted into the label's
// scaled area.
void FormMsgBox::prepare(const QString &message, int style, const QString &title, const MsgBoxOptions &options)
{
    const StyleLook look = lookFor(style);
    QPalette header = m_header->palette();
    header.setColor(QPalette::Window, look.header);
    m_header->setPalette(header);
    m_icons.at(look.icon)->show();
    m_panel = look.panel;
    m_panels.at(static_cast<int>(m_panel))->show();

    // An empty title keeps the caption set by the constructor.
    if (!title.isEmpty())
        m_title->setText(title.trimmed());

    if (options.iconFour) {
        for (int i : {0, 1, 2, 3})
            m_icons.at(i)->hide();
        m_icons.at(4)->show();
    }
    // Runs after iconFour, so when both options are set the warning picture is the one that stays.
    if (options.iconThree) {
        for (int i : {0, 1, 2, 4})
            m_icons.at(i)->hide();
        m_icons.at(3)->show();
    }

    // extraHeight wins over fullHeight; with neither set the box is made compact.
    if (options.extraHeight)
        useExtraHeight();
    else if (!options.fullHeight)
        useCompactHeight();

    // Raised because it shares its spot with the look's icon.
    if (options.specialIcon == 0) { // the form has one exclusive icon
        m_specialIcon->show();
        m_specialIcon->raise();
    }

    scaleWindow(*this, m_scale);
    showFittedInArea(*m_text, message);
}

// Positions are absolute: the panels move to 2745 twips and end at 2745 + 795 = 3540, the new
// height of the box. The frame then ends at 780 + 1920 = 2700.
void FormMsgBox::useCompactHeight()
{
    for (QFrame *panel : std::as_const(m_panels))
        panel->move(0, twips(2745));
    setFixedHeight(twips(3540));
    m_frame->resize(m_frame->width(), twips(1920));
    m_shape->resize(m_shape->width(), twips(1485));
    m_text->resize(m_text->width(), twips(1290));
}

// Lengths are relative to the current ones, so a design-height box grows from 7215 to 10215 twips
// and its panels move from 6420 to 9420.
void FormMsgBox::useExtraHeight()
{
    for (QFrame *panel : std::as_const(m_panels))
        panel->move(0, panel->y() + twips(ExtraHeight));
    setFixedHeight(height() + twips(ExtraHeight));
    for (QWidget *part :
         {static_cast<QWidget *>(m_frame), static_cast<QWidget *>(m_shape), static_cast<QWidget *>(m_text)})
        grow(part, ExtraHeight);
    QFont small = m_text->font();
    small.setPointSizeF(7);
    m_text->setFont(small);
}

QColor FormMsgBox::headerColor() const
{
    return m_header->palette().color(QPalette::Window);
}

// Returns the first icon not hidden, or -1 if none is; the special icon is not counted. isHidden
// also answers before the dialog itself is shown.
int FormMsgBox::shownIcon() const
{
    for (int i = 0; i < m_icons.size(); ++i) {
        if (!m_icons.at(i)->isHidden())
            return i;
    }
    return -1;
}

bool FormMsgBox::specialIconShown() const
{
    return !m_specialIcon->isHidden();
}

// With a receiver set, digit keys go to it and mark that digits were typed. The next Enter goes to
// the receiver instead of closing. Keys other than Enter and Escape are ignored and pass on to the
// parent. Escape means Ok on the Ok-only panels and Cancel or No on the others.
void FormMsgBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (boxTypedKeys && isDigitsOnly(event->text())) {
        m_typedDigits = true;
        boxTypedKeys(event->key(), event->text());
        return;
    }
    // exchange clears the flag, so only the first Enter after digits is diverted.
    if (enter && std::exchange(m_typedDigits, false)) {
        boxTypedKeys(EnterKeyCode, {});
        return;
    }
    if (!enter && !escape) {
        event->ignore();
        return;
    }
    switch (m_panel) {
    case Panel::OkOnly:
    case Panel::OkOnlyErro:
        done(MsgBoxOk);
        break;
    case Panel::OkCancel:
        done(enter ? MsgBoxOk : MsgBoxCancel);
        break;
    case Panel::YesNo:
        done(enter ? MsgBoxYes : MsgBoxNo);
        break;
    }
}

void setBoxTypedKeys(BoxTypedKeys receiver)
{
    boxTypedKeys = std::move(receiver);
}

// The box lives in an inner scope so that it is destroyed before the pending events are processed.
// It is centred in the primary screen's available area; without a primary screen it keeps its
// default position.
int MostraMsgBox(const QString &message, int style, const QString &title, const MsgBoxOptions &options)
{
    int answer = 0;
    {
        FormMsgBox box(stationScale(nullptr));
        box.prepare(message, style, title, options);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
        answer = execModal(box);
    }
    QCoreApplication::processEvents();
    return answer;
}

// Ownership of the box passes to showWithoutWaiting, and no answer comes back to the caller.
void showErrorWithoutWaiting(const QString &message, const QString &title)
{
    auto box = std::make_unique<FormMsgBox>(stationScale(nullptr));
    box->prepare(message, MsgBoxCritical, title, {});
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    showWithoutWaiting(std::move(box));
}

// The answer is dropped. An empty title becomes "Erro de operação".
void MensagemErro(const QString &message, const QString &title, bool iconThree, bool fullHeight, bool iconFour)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Erro de operação") : title;
    MostraMsgBox(message, MsgBoxCritical, shownTitle,
                 {.iconThree = iconThree, .fullHeight = fullHeight, .iconFour = iconFour});
}

} // namespace core
