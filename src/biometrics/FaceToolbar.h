#pragma once

namespace core {
class MainWindow;
}

namespace biometrics {

class TerminalEnrolment;

// The face toolbar ToolbarVs1 of Picture3 (core::MainWindow::FaceButton): enrol a person,
// delete one. One enrolment runs at a time, so the toolbar waits while one runs.
class FaceToolbar
{
public:
    FaceToolbar(core::MainWindow &window, TerminalEnrolment &enrolment);

    // A button of the face toolbar: enrol or delete.
    void ToolbarVs1_ButtonClick(int button);

private:
    TerminalEnrolment &m_enrolment;
};

} // namespace biometrics
