/*
 * Builds formInfo from positions given in twips. Each text field is a pair of labels filed by Pair
 * and index in m_pairs, and setPairText and setPairVisible act on both members. The constructor
 * first builds the window's visible area, then the area below it, then scales the whole window,
 * and only then paints the photo placeholder. A timer blinks the two "ACESSO LIBERADO" labels
 * until showNotice stops it. Key presses are swallowed and turned into characterTyped signals.
 */
#include "handoff/MemberWindowForm.h"

#include "core/window/DesignColours.h"
#include "core/Twips.h"
#include "core/window/WindowScale.h"

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace handoff {

namespace {

using core::twips;
using Pair = MemberInfoForm::Pair;

const QColor Grey(128, 128, 128);
const QColor FrameGrey(201, 201, 201);
const QColor Green(0, 128, 0);

// Font size in points, weight and colour for one label.
struct Look
{
    qreal points;
    bool bold;
    QColor colour; // invalid: the default text colour
};

const Look Line{14.25, false, core::DarkGrey}; // the warning rows inside the window

// Place in twips; a width of 0 means the label sizes itself to its text.
QRect fromTwips(int left, int top, int width = 0, int height = 0)
{
    // Each value goes through twips separately, so width and height stay 0 when not given.
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place, const Look &look,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // names and messages come from the database
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(look.points);
    font.setBold(look.bold);
    label->setFont(font);
    if (look.colour.isValid())
        MemberInfoForm::setTextColour(*label, look.colour);
    label->setAlignment(alignment);
    label->setGeometry(place);
    // With width 0 the height is 0 as well, so adjustSize gives the label both dimensions from its
    // text and font.
    if (place.width() == 0)
        label->adjustSize();
    return label;
}

// Label1 and any value outside the enum are both named "Label1".
QString pairName(Pair pair)
{
    switch (pair) {
    case Pair::Nome:
        return QStringLiteral("lblNome");
    case Pair::Tipo:
        return QStringLiteral("lblTipo");
    case Pair::Aviso1:
        return QStringLiteral("lblAviso1");
    case Pair::Aviso1T:
        return QStringLiteral("lblAviso1T");
    case Pair::Aviso1A:
        return QStringLiteral("lblAviso1A");
    case Pair::Treino:
        return QStringLiteral("lblTreino");
    case Pair::Aviso2:
        return QStringLiteral("lblAviso2");
    case Pair::Aviso3:
        return QStringLiteral("lblAviso3");
    case Pair::AvisoT:
        return QStringLiteral("LblAvisoT");
    case Pair::Label1:
        break;
    }
    return QStringLiteral("Label1");
}

void addPairMember(QMap<Pair, QList<QLabel *>> &pairs, QWidget *parent, Pair pair, int index, const QString &text,
                   const QRect &place, const Look &look)
{
    // resize(2) lets either index be filled first, and it keeps the member already stored when the
    // second one is added.
    QList<QLabel *> &members = pairs[pair];
    members.resize(2);
    // The object name carries the index, for example "lblNome(1)".
    members[index] = addLabel(parent, pairName(pair) + QStringLiteral("(%1)").arg(index), text, place, look);
}

// A head and shoulders in grey: what the photo box shows until a photo is painted.
QPixmap placeholderPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(190, 190, 190));
    // For a box 180 pixels high, unit is 30. The head is a circle of radius 30 centred 60 pixels
    // down. The shoulders are a 120-pixel circle starting 120 pixels down, cut off by the bottom
    // edge.
    const int unit = size.height() / 6;
    const int centre = size.width() / 2;
    painter.drawEllipse(QPoint(centre, unit * 2), unit, unit);
    painter.drawEllipse(QRect(centre - 2 * unit, unit * 4, 4 * unit, 4 * unit));
    return QPixmap::fromImage(image);
}

} // namespace

MemberInfoForm::MemberInfoForm(const core::LayoutScale &scale, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_scale(scale)
{
    setObjectName(QStringLiteral("formInfo"));
    setFixedSize(ClientWidth, ClientHeight);
    buildVisibleArea();
    buildBelowArea();
    core::scaleWindow(*this, m_scale);
    // This is made after scaleWindow, so the picture takes the box's size as it stands at that
    // point.
    m_imgFoto->setPixmap(placeholderPicture(m_imgFoto->contentsRect().size()));

    // The blink begins as soon as the form exists and toggles every 350 ms until showNotice stops
    // it.
    m_blinkTimer.setInterval(BlinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &MemberInfoForm::Timer2_Timer);
    m_blinkTimer.start();
}

void MemberInfoForm::buildVisibleArea()
{
    m_imgFoto = new QLabel(this);
    m_imgFoto->setObjectName(QStringLiteral("imgFoto"));
    m_imgFoto->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_imgFoto->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_imgFoto->setGeometry(fromTwips(225, 195, 4635, 3180));

    const auto add = [this](Pair pair, int index, const QString &text, const QRect &place, const Look &look) {
        addPairMember(m_pairs, this, pair, index, text, place, look);
    };
    const QString dash = QStringLiteral("-");
    // In this area, Nome and Tipo put their index 1 member inside the 3600-twip-high window.
    add(Pair::Nome, 1, QStringLiteral("NOME"), fromTwips(5055, 135, 8700, 570), {24, true, core::DarkGrey});
    add(Pair::Tipo, 1, QStringLiteral("ALUNO"), fromTwips(5055, 675, 8700, 375), {15.75, true, core::DarkGrey});
    m_lblAtv = addLabel(this, QStringLiteral("LblAtv"), dash, fromTwips(5055, 1035, 8700, 345), Line);
    add(Pair::Aviso1, 1, dash, fromTwips(5055, 1380, 8700, 345), Line);
    add(Pair::Aviso1T, 1, dash, fromTwips(5055, 1710, 8700, 345), Line);
    // Aviso1A is the one pair whose index 0 member lies in the window; its index 1 member lies
    // below.
    add(Pair::Aviso1A, 0, dash, fromTwips(5055, 2055, 8700, 345), Line);
    add(Pair::Treino, 1, dash, fromTwips(5055, 2385, 8700, 345), Line);
    add(Pair::Aviso2, 1, dash, fromTwips(5055, 2730, 8700, 345), Line);
    add(Pair::Aviso3, 1, dash, fromTwips(5055, 3060, 8700, 345), Line);
}

void MemberInfoForm::buildBelowArea()
{
    const auto add = [this](Pair pair, int index, const QString &text, const QRect &place, const Look &look) {
        addPairMember(m_pairs, this, pair, index, text, place, look);
    };
    const QString dash = QStringLiteral("-");
    const QString question = QStringLiteral("?");
    const QString released = QStringLiteral("ACESSO LIBERADO");
    // Every top in this area is beyond 3600 twips, so these labels sit below the window's fixed
    // height. Most have no width and size themselves to their text.
    add(Pair::Nome, 0, QStringLiteral("NOME"), fromTwips(285, 10005), {20.25, true, Grey});
    add(Pair::Tipo, 0, QStringLiteral("TIPO"), fromTwips(5550, 5955), {15.75, true, Grey});
    add(Pair::Aviso1, 0, dash, fromTwips(630, 4515), {15.75, true, core::DarkGrey});
    add(Pair::Aviso1T, 0, question, fromTwips(5535, 8160), {15.75, true, Grey});
    add(Pair::Aviso1A, 1, question, fromTwips(5535, 8790), {15.75, true, Grey});
    add(Pair::Treino, 0, dash, fromTwips(3870, 4215), {15.75, true, core::DarkGrey});
    add(Pair::Aviso2, 0, QStringLiteral("Label1"), fromTwips(315, 10785, 11295, 495), {20.25, true, Grey});
    add(Pair::Aviso3, 0, dash, fromTwips(2775, 4470), {15.75, true, core::DarkGrey});
    // The two Label1 members differ in size and colour. The first keeps the default text colour.
    add(Pair::Label1, 0, released, fromTwips(5475, 6495), {32.25, true, {}});
    add(Pair::Label1, 1, released, fromTwips(720, 5970), {14.25, false, Green});

    // The notice panel stays hidden until showNotice. Its AvisoT labels are its children, so their
    // positions are measured from the panel.
    m_pictureAviso = new QFrame(this);
    m_pictureAviso->setObjectName(QStringLiteral("PictureAviso"));
    m_pictureAviso->setGeometry(fromTwips(8340, 10425, 11655, 1560));
    m_pictureAviso->setAutoFillBackground(true);
    m_pictureAviso->setPalette(QPalette(Qt::white));
    m_pictureAviso->hide();
    const QString changed = QStringLiteral("SEU TREINO FOI TROCADO");
    // The grey copy is created first and lies beneath the black one, 30 twips further right and
    // down, which gives the text a shadow.
    addPairMember(m_pairs, m_pictureAviso, Pair::AvisoT, 0, changed, fromTwips(1395, 405), {32.25, true, Grey});
    addPairMember(m_pairs, m_pictureAviso, Pair::AvisoT, 1, changed, fromTwips(1365, 375), {32.25, true, Qt::black});

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    // The points label starts empty, so adjustSize gives it the size of empty text.
    m_lblPontos = addLabel(this, QStringLiteral("LblPontos"), {}, fromTwips(13455, 4125), {15.75, true, {}}, right);
    addLabel(this, QStringLiteral("Label2"), QStringLiteral("Pontos :"), fromTwips(10125, 8220), {6.75, false, {}},
             right);
}

QLabel *MemberInfoForm::label(Pair pair, int index) const
{
    // Both builds give every Pair both members, so index 0 or 1 is valid for each pair. value
    // returns an empty list only for a pair that was never built.
    return m_pairs.value(pair).at(index);
}

void MemberInfoForm::setPairText(Pair pair, const QString &text)
{
    for (QLabel *member : m_pairs.value(pair))
        member->setText(text);
}

void MemberInfoForm::setPairVisible(Pair pair, bool visible)
{
    for (QLabel *member : m_pairs.value(pair))
        member->setVisible(visible);
}

void MemberInfoForm::showNotice(const QString &text, bool red)
{
    // Once the timer is stopped, whichever Label1 member was hidden is shown again a few lines
    // below, so both stay visible.
    m_blinkTimer.stop();
    m_pictureAviso->show();
    setPairText(Pair::AvisoT, text);
    // Only index 1, the front copy in black, turns red; the grey shadow keeps its colour.
    if (red)
        setTextColour(*label(Pair::AvisoT, 1), Qt::red);
    setPairVisible(Pair::Label1, true);
}

void MemberInfoForm::setTextColour(QLabel &label, const QColor &colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

void MemberInfoForm::placeOver(const QWidget &frame)
{
    // The inset is 20 twips at the form's scale, but never less than one pixel.
    const int inset = std::max(1, m_scale.length(twips(20)));
    // The position is converted to global coordinates because the dialog is a top-level window.
    // With a frame 1000 pixels wide, the form's 922 pixels start 39 pixels in.
    move(frame.mapToGlobal(QPoint((frame.width() - width()) / 2, inset)));
}

void MemberInfoForm::Timer2_Timer()
{
    QLabel *first = label(Pair::Label1, 0);
    // The second member copies the first member's new state, so the two labels blink together.
    first->setHidden(!first->isHidden());
    label(Pair::Label1, 1)->setHidden(first->isHidden());
}

void MemberInfoForm::keyPressEvent(QKeyEvent *event)
{
    // Every key is accepted, so none reaches the parent. Only keys that produce text are reported.
    event->accept();
    if (!event->text().isEmpty())
        emit characterTyped(event->key(), event->text());
}

void MemberInfoForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(FrameGrey);
    painter.setBrush(QBrush(FrameGrey, Qt::FDiagPattern));
    // The rectangle is filled with the grey diagonal hatch over the white. It is drawn one pixel
    // smaller so that its right and bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace handoff
