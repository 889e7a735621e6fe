#pragma once

#include "core/SerialPortLine.h"
#include "support/PseudoTerminal.h"

#include <QtTest/QTest>

namespace handoff_testing {

// A pseudo-terminal pair with a real station port open on its device side; the test plays
// the device on the other side.
class PtyLine
{
public:
    explicit PtyLine(const QString &settings = QStringLiteral("9600,N,8,1"))
    {
        if (m_terminal.path().isEmpty())
            return;
        // Counted after the station's own reader got the data: it was connected first.
        QObject::connect(&m_line.device(), &QSerialPort::readyRead, &m_line.device(), [this] { ++m_arrivals; });
        m_line.setPort(m_terminal.path());
        m_line.setSettings(settings);
        m_line.open();
    }
    ~PtyLine() { m_line.close(); }
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    core::SerialPortLine &line() { return m_line; }
    bool isOpen() const { return m_line.isOpen(); }

    // Sends the bytes as the device does and waits (two seconds at most) until the station's
    // port has received them, so a reader on the port has read them in one read.
    bool send(const QByteArray &bytes)
    {
        const int before = m_arrivals;
        return m_terminal.write(bytes) && QTest::qWaitFor([&] { return m_arrivals > before; }, 2000);
    }

    // Sends the bytes and waits until they wait unread on the station's port, as they do while
    // its reader is busy.
    bool sendUnread(const QByteArray &bytes)
    {
        return m_terminal.write(bytes)
               && QTest::qWaitFor([&] { return m_line.device().bytesAvailable() >= bytes.size(); }, 2000);
    }

private:
    testing_support::PseudoTerminal m_terminal;
    core::SerialPortLine m_line;
    int m_arrivals = 0;
};

} // namespace handoff_testing
