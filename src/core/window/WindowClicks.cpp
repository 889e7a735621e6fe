/*
 * Handles clicks on the main window's labels and pictures through one event filter. Widgets
 * registered by watch only give the focus to txtSenha; lblCheckin first opens the check-in
 * settings and shows the tolerance; a double click on Rich1's viewport copies its plain text.
 */
#include "core/window/WindowClicks.h"

#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/StationDevices.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <exception>

namespace core {

WindowClicks::WindowClicks(MainWindow &window, StationDevices &devices, std::function<void()> mostraToleranciaCheckin)
    : m_window(window)
    , m_devices(devices)
    , m_mostraToleranciaCheckin(std::move(mostraToleranciaCheckin))
{
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_window.lblApenasUsuarios(), m_window.lblAvisoL(), m_window.lblBorda(),
                                          m_window.lblHora(), m_window.picAniversario(), m_window.picFundo()})
        watch(widget);
    // Each asterisk picture takes the focus back like the other labels.
    for (QLabel *asterisk : m_window.picAsteriscos())
        watch(asterisk);
    m_checkin = m_window.lblCheckin();
    m_checkin->installEventFilter(this);
    // The filter goes on the viewport because that is the widget a text edit's mouse events reach.
    m_rich1 = m_window.rich(1)->viewport();
    m_rich1->installEventFilter(this);
}

void WindowClicks::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    m_focusOnly.insert(widget);
}

void WindowClicks::focusClick()
{
    m_window.txtSenha()->setFocus();
}

void WindowClicks::LblCheckin_Click()
{
    // A failure inside is trapped, and the focus still goes back afterwards because focusClick
    // runs outside the trap.
    trapErrors(QStringLiteral("LblCheckin_Click"), [this] {
        // With no check-in device, only the tolerance is shown.
        if (m_devices.checkin)
            m_devices.checkin->FormCfgAG_Show();
        m_mostraToleranciaCheckin();
    });
    focusClick();
}

void WindowClicks::Rich1_DblClick()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_window.rich(1)->toPlainText());
}

bool WindowClicks::eventFilter(QObject *watched, QEvent *event)
{
    // A click counts on the button's release, not its press.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_checkin)
            LblCheckin_Click();
        else if (m_focusOnly.contains(watched))
            focusClick();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_rich1) {
        Rich1_DblClick();
        // The double click is consumed so that Rich1 does not act on it as well; every other event
        // is passed on.
        return true;
    }
    return false;
}

} // namespace core
