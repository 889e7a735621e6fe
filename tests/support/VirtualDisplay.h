#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testing_support {

// An X display of its own without any window manager (Xvfb on a free display number), while
// this lives.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // False, with error(), when the display does not start.
    bool start();
    QString name() const { return m_name; } // ":N"
    QString error() const { return m_error; }
    // The system's environment for a program shown on this display.
    QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QString m_name;
    QString m_error;
};

} // namespace testing_support
