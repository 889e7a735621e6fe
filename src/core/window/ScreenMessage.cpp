/*
 * Shows the main window's big message and clears it later. MostraMensagem sets the label's font,
 * fitted text and colour, empties the PIN box unless told to keep it, sends the text to the
 * display when one is set, and stamps the moment in whole seconds. A one-second timer, started in
 * the constructor, compares that stamp with the clock and clears the label once more than
 * SecondsShown seconds have passed. setHoraMensagem moves the stamp or drops it; with no stamp the
 * text stays on screen.
 */
#include "core/window/ScreenMessage.h"

#include "core/Clock.h"
#include "core/FittedText.h"
#include "core/window/DesignColours.h"
#include "core/log/ErrorLog.h"
#include "core/MessageForwarder.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace core {

namespace {

// Drops the milliseconds, so stamps and the clock compare in whole seconds: 10:00:05.900 becomes
// 10:00:05.
QDateTime wholeSeconds(const QDateTime &moment)
{
    QDateTime truncated = moment;
    truncated.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return truncated;
}

} // namespace

ScreenMessage::ScreenMessage(QLabel *label, QLineEdit *pinBox, QList<QLabel *> asterisks, const LayoutScale &scale,
                             QObject *parent)
    : QObject(parent)
    , m_label(label)
    , m_pinBox(pinBox)
    , m_asterisks(std::move(asterisks))
    , m_scale(scale)
{
    m_timer.setObjectName(QStringLiteral("TimerApagaMensagem"));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ScreenMessage::TimerApagaMensagem_Timer);
    m_timer.start();
}

void ScreenMessage::MostraMensagem(const QString &text, const QString &style, bool noDevice, bool keepPin)
{
    // Asterisks left over from an earlier PIN go before the new text shows; those of a held box's
    // typed characters stay.
    hideAsterisksBeyondPin();

    QFont font = m_label->font();
    const bool status = style == Screen::StatusStyle;
    font.setBold(!status);
    // The status style is 8 points and not bold; every other style is 36 points and bold, both at
    // the layout scale.
    font.setPointSizeF(m_scale.points(status ? 8 : 36));
    m_label->setFont(font);
    // A long text (a failure's, with the server's reason) is shown whole, smaller where it must.
    showFittedInArea(*m_label, status ? text : upper(text), font.pointSizeF() * SmallestShare);
    // A style with no colour of its own leaves the label's palette as it was.
    if (const QColor colour = colourOf(style); colour.isValid()) {
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, colour);
        m_label->setPalette(palette);
    }

    QCoreApplication::processEvents();

    m_label->show();
    // keepPin leaves the box and its asterisks as typed; clearPin itself does nothing while the
    // box is held.
    if (!keepPin)
        clearPin();
    // noDevice keeps the text off the display even when a forwarder is set.
    if (m_forwarder && !noDevice)
        forward(text);
    m_shownAt = wholeSeconds(Clock::now());
}

QColor ScreenMessage::colourOf(const QString &style)
{
    if (style.isEmpty() || style == Screen::StatusStyle)
        return DarkGrey;
    return {};
}

void ScreenMessage::clearPin()
{
    if (m_pinHeld)
        return;
    m_pinBox->clear();
    hideAsterisksBeyondPin();
}

// Unless the box is held, all of them; a held box keeps those of what is typed into it.
void ScreenMessage::hideAsterisksBeyondPin()
{
    // With the box held, the asterisks of the typed characters stay: three characters typed keep
    // asterisks 0 to 2 and hide the rest.
    const qsizetype typed = m_pinHeld ? m_pinBox->text().trimmed().size() : 0;
    for (qsizetype i = typed; i < m_asterisks.size(); ++i)
        m_asterisks[i]->hide();
}

void ScreenMessage::forward(const QString &text)
{
    // A failure of the display goes to trapErrors under this name and does not interrupt the
    // message being shown.
    trapErrors(QStringLiteral("MostraMensagem"), [&] {
        if (m_forwarder->connected())
            m_forwarder->send(text);
    });
}

void ScreenMessage::setHoraMensagem(int secondsOfDay)
{
    // Zero, negative values and values of 86400 or more drop the stamp, so the timer never clears
    // the text.
    if (secondsOfDay <= 0 || secondsOfDay >= 24 * 3600) {
        m_shownAt = {};
        return;
    }
    // For example, 3600 counts the text from 01:00:00 today.
    m_shownAt = QDateTime(Clock::today(), QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000));
}

void ScreenMessage::TimerApagaMensagem_Timer()
{
    // No stamp, an empty label or a hidden label leaves everything as it is.
    if (!m_shownAt.isValid() || m_label->text().isEmpty() || m_label->isHidden())
        return;
    // The test is strictly greater: a text stamped at 10:00:00 is cleared on the first tick at or
    // after 10:00:07.
    if (m_shownAt.secsTo(wholeSeconds(Clock::now())) > SecondsShown) {
        m_shownAt = {};
        m_label->clear();
    }
}

} // namespace core
