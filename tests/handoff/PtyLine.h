#pragma once

#include "core/SerialPortLine.h"

#include <QtTest/QTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace handoff_testing {

// A pseudo-terminal pair with a real station port open on its slave side; the test plays the
// device on the master side.
class PtyLine
{
public:
    explicit PtyLine(const QString &settings = QStringLiteral("9600,N,8,1"))
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_line.setCommHandler([this] { ++m_arrivals; });
        m_line.setPort(QString::fromLocal8Bit(ptsname(m_master)));
        m_line.setSettings(settings);
        m_line.open();
    }
    ~PtyLine()
    {
        m_line.close();
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    core::SerialPortLine &line() { return m_line; }
    bool isOpen() const { return m_line.isOpen(); }

    // Sends the bytes as the device does and waits (two seconds at most) until the station's
    // port has received them, so the next tick reads them in one read.
    bool send(const QByteArray &bytes)
    {
        const int before = m_arrivals;
        if (::write(m_master, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return false;
        return QTest::qWaitFor([&] { return m_arrivals > before; }, 2000);
    }

private:
    int m_master = -1;
    core::SerialPortLine m_line;
    int m_arrivals = 0;
};

} // namespace handoff_testing
