#pragma once

#include "core/window/LayoutScale.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

class QLabel;
class QLineEdit;

namespace core {

class MessageForwarder;

// The big message in the middle of the main window (lblMensagem): shows a text in one of
// its styles and clears it on the first tick at which more than six clock seconds have
// passed since it was shown. A text too long for the label at its style's size is shown
// smaller, down to SmallestShare of that size, and beyond that keeps its start and its end.
class ScreenMessage : public QObject
{
    Q_OBJECT
public:
    static constexpr int SecondsShown = 6;
    static constexpr qreal SmallestShare = 0.5;

    // The styles' font sizes are taken at the window's layout scale.
    ScreenMessage(QLabel *label, QLineEdit *pinBox, QList<QLabel *> asterisks, const LayoutScale &scale = {},
                  QObject *parent = nullptr);

    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false, bool keepPin = false);
    // HoraMensagem: the second of the day the text counts from; 0 keeps the text on screen.
    void setHoraMensagem(int secondsOfDay);
    bool clearPending() const { return m_shownAt.isValid(); }

    // The colour a style gives the text; invalid for a style that keeps the colour shown.
    static QColor colourOf(const QString &style);

    // The SystemTech display, or nullptr when none is in use. Not owned.
    void setForwarder(MessageForwarder *forwarder) { m_forwarder = forwarder; }

    // Screen::holdPin.
    void holdPin(bool held) { m_pinHeld = held; }
    // Empties the PIN box and hides its asterisks, unless it is held.
    void clearPin();

    QTimer *timer() { return &m_timer; } // TimerApagaMensagem

public slots:
    // The clearing of a message shown for long enough.
    void TimerApagaMensagem_Timer();

private:
    void forward(const QString &text);
    void hideAsterisksBeyondPin();

    QLabel *m_label;
    QLineEdit *m_pinBox;
    QList<QLabel *> m_asterisks;
    LayoutScale m_scale;
    MessageForwarder *m_forwarder = nullptr;
    QDateTime m_shownAt; // whole seconds; invalid while the text is kept
    bool m_pinHeld = false;
    QTimer m_timer;
};

} // namespace core
