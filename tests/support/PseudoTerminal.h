#pragma once

#include <QByteArray>
#include <QString>

namespace testing_support {

// A pseudo-terminal pair standing for a serial line: the station opens the device side
// (path()) as its port; the test plays the device on the other side.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The device path of the station's side; empty when no pair could be made.
    QString path() const { return m_path; }

    // What the station wrote: reads until count bytes arrived or two seconds passed; with no
    // count, until the line has been quiet for 50 ms after the first byte (a second at most
    // for that first byte).
    QByteArray read(qsizetype count) const;
    QByteArray received() const;
    // Sends bytes as the device does. False when they could not be written.
    bool write(const QByteArray &bytes) const;

private:
    int m_primary = -1;
    QString m_path;
};

} // namespace testing_support
