/*
 * Builds the print confirmation dialog from design sizes in twips, then scales it to the station.
 * It has a coloured title band, a grey rule, the sessions-left line, an instruction and a large
 * red countdown digit. A one-second timer counts the digit down and closes at zero, or as soon as
 * the shared PrintConfirmation is set unless NAO_CONFIRMAR_COM_DEDO is true. A mouse release on
 * the digit sets the confirmation and closes. The dialog finishes as Accepted every time, so
 * callers read the confirmation, not the result.
 */
#include "prescription/FormConfirma.h"

#include "core/window/DesignColours.h"
#include "core/Twips.h"
#include "core/window/WindowScale.h"
#include "prescription/PrintConfirmation.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

namespace prescription {

namespace {

const QString Family = QStringLiteral("DejaVu Sans"); // Verdana and Arial
const QColor TitleBand(0x10, 0xB6, 0xED);
const QColor GreyBand(0xC9, 0xC9, 0xC9);

// Designed sizes, in twips.
constexpr int DesignWidth = 6495;
constexpr int DesignHeight = 5850;
constexpr int TitleHeight = 900;
constexpr int Margin = 240;

// Each of the four design measures goes through core::twips separately.
QRect fromTwips(int left, int top, int width, int height)
{
    return QRect(core::twips(left), core::twips(top), core::twips(width), core::twips(height));
}

void paint(QWidget &widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

// The label belongs to parent through Qt parenting. A points value of 0 keeps the family's default
// size.
QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place, const QColor &colour,
                 double points = 0, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setWordWrap(true);
    QFont font(Family);
    if (points > 0)
        font.setPointSizeF(points);
    font.setBold(bold);
    label->setFont(font);
    paint(*label, QPalette::WindowText, colour);
    return label;
}

} // namespace

FormConfirma::FormConfirma(PrintConfirmation &confirmation, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_confirmation(confirmation)
{
    setObjectName(QStringLiteral("FormConfirma"));
    // The size is fixed from the design, then rescaled by scaleWindow at the end of the
    // constructor.
    setFixedSize(core::twips(DesignWidth), core::twips(DesignHeight));
    setAutoFillBackground(true);
    paint(*this, QPalette::Window, Qt::white);

    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("Picture1"));
    band->setGeometry(fromTwips(0, 0, DesignWidth, TitleHeight));
    band->setAutoFillBackground(true);
    paint(*band, QPalette::Window, TitleBand);
    addLabel(band, QStringLiteral("LblME"), QStringLiteral("Impressão de treino"),
             fromTwips(Margin, 60, DesignWidth - 2 * Margin, 450), Qt::white, 14.25);
    addLabel(band, QStringLiteral("LblInfoExtra"), QStringLiteral("Confirmação do aluno."),
             fromTwips(Margin, 540, DesignWidth - 2 * Margin, 300), Qt::white);

    auto *shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setGeometry(fromTwips(0, TitleHeight, DesignWidth, 90));
    shape->setAutoFillBackground(true);
    paint(*shape, QPalette::Window, GreyBand);

    m_lblQuantos = addLabel(this, QStringLiteral("LblQuantos"),
                            QStringLiteral("Faltam X sessões para a conclusão do seu programa de treinamento"),
                            fromTwips(Margin, 1140, DesignWidth - 2 * Margin, 480), core::DarkGrey);
    m_label1 = addLabel(this, QStringLiteral("Label1"),
                        QStringLiteral("Coloque o dedo novamente para imprimir o treino de hoje."),
                        fromTwips(Margin, 1680, DesignWidth - 2 * Margin, 900), core::DarkGrey, 15.75, true);
    m_label1->setAlignment(Qt::AlignCenter);
    // The digit starts at "5", so an unconfirmed form closes after five ticks unless the caller
    // sets another starting digit. It spans the full width without wrapping.
    m_lblTempo = addLabel(this, QStringLiteral("LblTempo"), QStringLiteral("5"), fromTwips(0, 2640, DesignWidth, 3000),
                          Qt::red, 180, true);
    m_lblTempo->setAlignment(Qt::AlignCenter);
    m_lblTempo->setWordWrap(false);
    // QLabel has no click signal, so eventFilter turns a mouse release on the digit into
    // LblTempo_Click.
    m_lblTempo->installEventFilter(this);
    core::scaleWindow(*this, core::stationScale(owner));

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &FormConfirma::Timer1_Timer);
    // The timer starts here, so the countdown already runs while the caller fills the labels
    // before showing the form.
    m_timer1.start();
}

void FormConfirma::Timer1_Timer()
{
    if (!NAO_CONFIRMAR_COM_DEDO && m_confirmation.isSet()) {
        unload();
        return;
    }
    // A starting "3" goes to 2, 1 and then 0, closing on the third tick. Text that is not a number
    // parses as 0, giving -1 and closing at the first tick.
    const int left = m_lblTempo->text().toInt() - 1;
    m_lblTempo->setText(QString::number(left));
    if (left <= 0)
        unload();
}

void FormConfirma::LblTempo_Click()
{
    m_confirmation.set();
    unload();
}

bool FormConfirma::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblTempo && event->type() == QEvent::MouseButtonRelease)
        LblTempo_Click();
    // The release still passes on to the base filter after the click is handled.
    return QDialog::eventFilter(watched, event);
}

void FormConfirma::unload()
{
    // The timer stops before done() so that no further tick runs on the finished form.
    m_timer1.stop();
    done(QDialog::Accepted);
}

} // namespace prescription
