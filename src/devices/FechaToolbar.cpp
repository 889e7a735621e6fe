/*
 * Routes each click on the title-bar toolbar to its action inside core::trapErrors, so a failure
 * is logged under "Fecha_ButtonClick" and the button's number instead of leaving the click
 * handler. Every object it touches comes in through Parts: the manual release, the window, the
 * station's fingerprint engine, the registry of devices and the unload callback. Close is the one
 * action with two stages: with a Topdata turnstile configured, the first click only asks the
 * OfflineOnClose device to send its current unit offline, and a second click unloads.
 */
#include "devices/FechaToolbar.h"

#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/window/MessageBox.h"
#include "core/settings/SettingKeys.h"
#include "core/StationDevices.h"
#include "devices/DeviceStartup.h"
#include "devices/OfflineOnClose.h"
#include "devices/Registry.h"
#include "handoff/ManualRelease.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <exception>

using core::MainWindow;
using core::Screen;

namespace devices {

namespace {

// Positions are written in twips, so a window at y = 20 pixels is saved as "300".
constexpr int TwipsPerPixel = 15;

// How the error log names the button whose click failed.
QString buttonStep(int button)
{
    // Button 3, for example, is logged as the step "botão 3".
    return QStringLiteral("botão %1").arg(button);
}

} // namespace

FechaToolbar::FechaToolbar(Parts parts) : m_parts(std::move(parts))
{
}

void FechaToolbar::Fecha_ButtonClick(int button)
{
    core::trapErrors(QStringLiteral("Fecha_ButtonClick"), buttonStep(button), [&] {
        // A button number that matches no case does nothing.
        switch (button) {
        case MainWindow::LiberarAcessoButton:
            m_parts.manualRelease.liberarAcesso();
            break;
        case MainWindow::SalvaPosButton:
            savePosition();
            break;
        case MainWindow::AttDigitaisButton:
            reloadTemplates();
            break;
        case MainWindow::DispositivosButton:
            showDevices();
            break;
        case MainWindow::MinimizarButton:
            m_parts.window.showMinimized();
            break;
        case MainWindow::FecharButton:
            close();
            break;
        default:
            break;
        }
    });
}

void FechaToolbar::savePosition()
{
    core::key::WindowTop.write(QString::number(m_parts.window.y() * TwipsPerPixel));
    core::key::WindowLeft.write(QString::number(m_parts.window.x() * TwipsPerPixel));
}

void FechaToolbar::reloadTemplates()
{
    // With no fingerprint engine the click does nothing, not even the wait message.
    core::FingerprintEngine *engine = m_parts.devices.fingerprints;
    if (!engine)
        return;
    m_parts.window.MostraMensagem(QStringLiteral("Carregando digitais na memória, aguarde ..."), {}, true, true);
    // Lets the wait message paint before the clear and the load run on this thread.
    QCoreApplication::processEvents();
    engine->clearBuffer();
    engine->loadBuffer();
}

QString FechaToolbar::serialPortList()
{
    QStringList lines;
    // Each port gives one line "name: location", with " (description)" added only when the port
    // has one.
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        QString line = port.portName() + QStringLiteral(": ") + port.systemLocation();
        if (!port.description().isEmpty())
            line += QStringLiteral(" (") + port.description() + QLatin1Char(')');
        lines.append(line);
    }
    // An empty port list gives a sentence saying so rather than an empty box.
    return lines.isEmpty() ? QStringLiteral("Nenhuma porta serial encontrada neste computador.")
                           : lines.join(QLatin1Char('\n'));
}

// The Windows device manager has no counterpart here: the serial ports are what the
// station's settings name.
void FechaToolbar::showDevices()
{
    // This second trap uses the same names as the click's own, so a failure in the message box is
    // logged as this button's and stops here.
    core::trapErrors(QStringLiteral("Fecha_ButtonClick"), buttonStep(MainWindow::DispositivosButton),
                     [] { core::MostraMsgBox(serialPortList(), core::MsgBoxInformation, DevicesTitle); });
}

// With a Topdata turnstile the first click sends the current Inner offline (the loop then
// ends the program); a click while that command shows closes at once.
void FechaToolbar::close()
{
    OfflineOnClose *topdata = m_parts.registry.find<OfflineOnClose>();
    // Unloads at once when the Topdata setting is off, no device offers OfflineOnClose, or the
    // status label already holds the offline mark; toUpper makes that match ignore case.
    if (!core::key::TopdataTurnstile.on() || !topdata
        || m_parts.window.label(Screen::Label::InfoExtra).toUpper().contains(OfflineCommandMark)) {
        m_parts.unload();
        return;
    }
    // With unit 2 the label reads "Inner 2 comando offline", which uppercased contains
    // OfflineCommandMark, so the next click takes the branch above and unloads.
    m_parts.window.setLabel(Screen::Label::InfoExtra,
                            QStringLiteral("Inner %1 comando offline").arg(topdata->currentInnerNumber()));
    // Paints the label before the command goes out.
    QCoreApplication::processEvents();
    topdata->sendOfflineCommand();
}

} // namespace devices
