/*
 * Builds a check box from two child labels: PicCheck shows one of four cached box pictures and
 * LblTexto shows the caption. Every setter stores its value and calls RedesenhaCheck, which
 * refreshes the caption text, font, colour and the box picture. Both labels let mouse events
 * through, so presses reach toggle and releases raise MouseUp. Keyboard focus goes to PicCheck,
 * where an event filter sets m_focusFlag; paintEvent reads that flag to draw the focus rectangle,
 * and keyPressEvent reads it to accept the space bar.
 */
#include "widgets/eCheckFX.h"

#include "core/Twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace widgets {

namespace {

using core::twips;

// A 13 x 13 box with a thick check mark when checked.
QImage drawBox(bool checked, bool greyed)
{
    QImage picture(13, 13, QImage::Format_RGB32);
    // The whole image starts in the frame colour, and the 11 × 11 fill leaves a one-pixel frame.
    picture.fill(greyed ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x1C, 0x51, 0x80));
    QPainter painter(&picture);
    painter.fillRect(1, 1, 11, 11, greyed ? QColor(0xF4, 0xF4, 0xF4) : QColor(Qt::white));
    if (checked) {
        const QColor mark = greyed ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::black);
        for (int x = 3; x <= 9; ++x)
            painter.fillRect(x, x <= 5 ? x + 2 : 12 - x, 1, 3, mark);
    }
    return picture;
}

int vbButton(Qt::MouseButton button)
{
    // These codes match the MouseDown and MouseUp signals; any other button gives 0, which toggle
    // ignores.
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int vbShift(Qt::KeyboardModifiers modifiers)
{
    // The bits add up, so shift with alt gives 5.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
           | (modifiers & Qt::AltModifier ? 4 : 0);
}

const QColor GreyedCaption(0xC0, 0xC0, 0xC0);

} // namespace

eCheckFX::eCheckFX(QWidget *parent)
    : QWidget(parent)
    , m_picCheck(new QLabel(this))
    , m_lblTexto(new QLabel(this))
    , m_foreColor(palette().color(QPalette::WindowText))
{
    setAutoFillBackground(true);
    setFixedHeight(twips(255));
    setFocusPolicy(Qt::ClickFocus);
    // Focus lands on the box; its StrongFocus lets Tab reach it.
    setFocusProxy(m_picCheck);

    m_picCheck->setObjectName(QStringLiteral("PicCheck"));
    m_picCheck->setGeometry(twips(15), twips(30), twips(195), twips(195));
    m_picCheck->setFocusPolicy(Qt::StrongFocus);
    // Mouse events pass through both labels to this widget's own handlers.
    m_picCheck->setAttribute(Qt::WA_TransparentForMouseEvents);
    // PicCheck's focus changes drive the focus rectangle.
    m_picCheck->installEventFilter(this);

    m_lblTexto->setObjectName(QStringLiteral("LblTexto"));
    m_lblTexto->setTextFormat(Qt::PlainText);
    m_lblTexto->move(twips(300), twips(30));
    m_lblTexto->setAttribute(Qt::WA_TransparentForMouseEvents);

    // This also runs the first RedesenhaCheck, which fills in the caption and the picture.
    setBackColor(QColor(0xEE, 0xEE, 0xEE));
}

QImage eCheckFX::PicExemplo(int index)
{
    // The pictures are built once, on first use; at() throws std::out_of_range for an index
    // outside 0..3.
    static const std::array<QImage, 4> pictures{drawBox(false, false), drawBox(true, false), drawBox(false, true),
                                                drawBox(true, true)};
    return pictures.at(std::size_t(index));
}

void eCheckFX::setChecked(bool checked)
{
    storeAndRedraw(m_checked, checked);
    emit CheckClick();
}

QColor eCheckFX::BackColor() const
{
    return palette().color(QPalette::Window);
}

void eCheckFX::setBackColor(const QColor &colour)
{
    QPalette background = palette();
    background.setColor(QPalette::Window, colour);
    // autoFillBackground paints the widget in this Window colour.
    setPalette(background);
    RedesenhaCheck();
}

QPixmap eCheckFX::Picture() const
{
    return m_picCheck->pixmap();
}

void eCheckFX::setPicture(const QPixmap &)
{
    // The argument is not used.
    RedesenhaCheck();
}

void eCheckFX::RedesenhaCheck()
{
    m_lblTexto->setText(m_caption);
    QFont captionFont = font();
    captionFont.setUnderline(false);
    captionFont.setStrikeOut(false);
    m_lblTexto->setFont(captionFont);
    QPalette captionColour = m_lblTexto->palette();
    captionColour.setColor(QPalette::WindowText, m_enabled ? m_foreColor : GreyedCaption);
    m_lblTexto->setPalette(captionColour);
    // Fits the label to its text; shapeFoco takes its width from this.
    m_lblTexto->adjustSize();

    // For example, disabled and checked gives 2 + 1 = 3.
    m_picCheck->setPixmap(QPixmap::fromImage(PicExemplo((m_enabled ? 0 : 2) + (m_checked ? 1 : 0))));
    update();
}

// The focus rectangle around the caption.
QRect eCheckFX::shapeFoco() const
{
    return QRect(twips(255), twips(15), twips(m_lblTexto->width() * 15 + 6), twips(240));
}

void eCheckFX::paintEvent(QPaintEvent *)
{
    if (!m_focusFlag)
        return;
    QPainter painter(this);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // Shrunk by one pixel because a one-pixel pen draws one pixel past the rectangle's width and
    // height.
    painter.drawRect(shapeFoco().adjusted(0, 0, -1, -1));
}

void eCheckFX::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        RedesenhaCheck();
}

void eCheckFX::mousePressEvent(QMouseEvent *event)
{
    // Every press goes to toggle, which acts only on a left press of an enabled box.
    toggle(vbButton(event->button()), vbShift(event->modifiers()), event->position());
}

void eCheckFX::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // MouseUp is raised for any button, enabled or not.
    emit MouseUp(vbButton(event->button()), vbShift(event->modifiers()), float(at.x()), float(at.y()));
}

void eCheckFX::keyPressEvent(QKeyEvent *event)
{
    // Space toggles only while the focus rectangle shows, so not with ShowFocusRect off; other
    // keys go on to QWidget.
    if (event->key() == Qt::Key_Space && m_focusFlag)
        toggle(1, 0, QPointF(0, 0));
    else
        QWidget::keyPressEvent(event);
}

// The focus rectangle follows the focus of the box, when it is asked for.
bool eCheckFX::eventFilter(QObject *watched, QEvent *event)
{
    const bool focusIn = event->type() == QEvent::FocusIn;
    // With the box disabled or ShowFocusRect off, the flag keeps its value.
    if (watched == m_picCheck && (focusIn || event->type() == QEvent::FocusOut) && m_enabled && m_showFocusRect) {
        m_focusFlag = focusIn;
        RedesenhaCheck();
    }
    // The event is passed on, not consumed.
    return QWidget::eventFilter(watched, event);
}

// A left press (or the space bar) on an enabled box.
void eCheckFX::toggle(int button, int shift, const QPointF &position)
{
    // Other buttons do nothing, not even raise MouseDown.
    if (button != 1 || !m_enabled)
        return;
    m_checked = !m_checked;
    RedesenhaCheck();
    emit CheckClick();
    emit MouseDown(button, shift, float(position.x()), float(position.y()));
}

} // namespace widgets
