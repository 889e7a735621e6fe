#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QSocketNotifier;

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
    // What has reached the device's side and waits there now, read without waiting for more.
    QByteArray readWaiting() const;
    // Sends bytes as the device does. False when they could not be written.
    bool write(const QByteArray &bytes) const;
    // From now on the device reads what the station writes as it arrives, while the test's
    // events run (as they do while the station waits for a write): drained() holds it.
    void keepDraining();
    QByteArray drained() const { return m_drained; }

private:
    int m_primary = -1;
    QString m_path;
    std::unique_ptr<QSocketNotifier> m_drain;
    QByteArray m_drained;
};

} // namespace testing_support
