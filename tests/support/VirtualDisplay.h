#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testing_support {

// An X display of its own (Xvfb on a free display number), without any window manager unless
// one is started on it, while this lives.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // False, with error(), when the display does not start.
    bool start();
    // Starts openbox on the display and returns once it manages it; false, with error(), when it
    // is not installed or does not manage the display in time.
    bool startWindowManager();
    QString name() const { return m_name; } // ":N"
    QString error() const { return m_error; }
    // The system's environment for a program shown on this display.
    QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    QString m_error;
};

} // namespace testing_support
