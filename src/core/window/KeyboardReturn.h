#pragma once

#include <QObject>

class QWidget;

namespace core {

// Without a window manager the keyboard falls to the screen's root when the window that holds it
// closes. When a window of the station's own closes while it holds the keyboard, the keyboard
// goes back to the station: to the modal window still open, or else to the main window and its
// PIN box (activating a window asks for the input focus, also on a bare X display).
class KeyboardReturn : public QObject
{
public:
    // Watches every window of the application while it lives.
    KeyboardReturn(QWidget &mainWindow, QWidget &pinBox);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool heldTheKeyboard(const QWidget &closed) const;
    void giveBack(const QWidget &closed);

    QWidget &m_mainWindow;
    QWidget &m_pinBox;
};

} // namespace core
