#include "core/window/KeyboardReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace core {

KeyboardReturn::KeyboardReturn(QWidget &mainWindow, QWidget &pinBox)
    : QObject(&mainWindow)
    , m_mainWindow(mainWindow)
    , m_pinBox(pinBox)
{
    qApp->installEventFilter(this);
}

bool KeyboardReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto *closed = static_cast<QWidget *>(watched);
        if (closed != &m_mainWindow && heldTheKeyboard(*closed))
            giveBack(*closed);
    }
    return false;
}

// A dialog or window that had the keyboard: a tooltip, a menu or a box shown without taking the
// focus never had it. The application has already let the closing window go as its active one;
// the window system's focus is still there.
bool KeyboardReturn::heldTheKeyboard(const QWidget &closed) const
{
    if (!closed.isWindow() || closed.testAttribute(Qt::WA_ShowWithoutActivating)
        || closed.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    const Qt::WindowType type = closed.windowType();
    return (type == Qt::Dialog || type == Qt::Window) && closed.windowHandle()
           && QGuiApplication::focusWindow() == closed.windowHandle();
}

void KeyboardReturn::giveBack(const QWidget &closed)
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &closed) {
        modal->activateWindow();
        return;
    }
    if (!m_mainWindow.isVisible() || m_mainWindow.isMinimized())
        return;
    m_mainWindow.activateWindow();
    m_pinBox.setFocus();
}

} // namespace core
