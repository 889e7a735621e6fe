#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

namespace testing_support {

// libfprint's virtual image sensor listens on the socket that FP_VIRTUAL_IMAGE names while
// it is open; an image is its width and height as 32-bit numbers, then its grey bytes.
class VirtualImageSensor
{
public:
    VirtualImageSensor() : m_socketPath(m_dir.filePath(QStringLiteral("virtual-image"))) {}
    ~VirtualImageSensor() { qunsetenv("FP_VIRTUAL_IMAGE"); }
    VirtualImageSensor(const VirtualImageSensor &) = delete;
    VirtualImageSensor &operator=(const VirtualImageSensor &) = delete;

    void plugIn() const { qputenv("FP_VIRTUAL_IMAGE", m_socketPath.toUtf8()); }

    bool connect()
    {
        return QTest::qWaitFor(
            [this] {
                m_socket.connectToServer(m_socketPath);
                return m_socket.waitForConnected(100);
            },
            5000);
    }

    // The sensor takes an image only while a capture waits for it: the image is offered
    // again until taken() says it arrived.
    template<typename Taken>
    bool offerUntil(const biometrics::engine::FingerImage &image, Taken taken)
    {
        return QTest::qWaitFor(
            [&] {
                if (!taken())
                    sendFrame(image.width, image.height, image.pixels);
                return QTest::qWaitFor(taken, 300);
            },
            10000);
    }
    // A width of -2 is a command: the capture under way fails with the error in the height.
    void sendError(int deviceError) { sendFrame(-2, deviceError, {}); }

private:
    void sendFrame(qint32 width, qint32 height, const QByteArray &pixels)
    {
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian
                                                                       : QDataStream::BigEndian);
        out << width << height;
        frame.append(pixels);
        m_socket.write(frame);
        m_socket.waitForBytesWritten(5000);
    }

    QTemporaryDir m_dir;
    QString m_socketPath;
    QLocalSocket m_socket;
};

} // namespace testing_support
