/*
 * Sends the face toolbar's two buttons to the terminal enrolment. It also keeps the toolbar
 * disabled while the enrolment reports busy, enabling it again when busy turns false.
 */
#include "biometrics/FaceToolbar.h"

#include "biometrics/TerminalEnrolment.h"
#include "core/window/MainWindow.h"

#include <QToolBar>

namespace biometrics {

FaceToolbar::FaceToolbar(core::MainWindow &window, TerminalEnrolment &enrolment) : m_enrolment(enrolment)
{
    QObject::connect(&enrolment, &TerminalEnrolment::busyChanged, &window,
                     [&window](bool busy) { window.toolbarVs1()->setEnabled(!busy); });
}

void FaceToolbar::ToolbarVs1_ButtonClick(int button)
{
    if (button == core::MainWindow::CadastrarFaceButton)
        m_enrolment.CadastrarDigitalFace({});
    else if (button == core::MainWindow::ExcluirFaceButton)
        m_enrolment.ExcluirFace({});
}

} // namespace biometrics
