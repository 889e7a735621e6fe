#include "biometrics/FprintSensors.h"

#include "support/fingerprints/SyntheticFinger.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using biometrics::FprintSensors;
using biometrics::SensorBackend;

namespace {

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
        return QTest::qWaitFor([this] {
            m_socket.connectToServer(m_socketPath);
            return m_socket.waitForConnected(100);
        }, 5000);
    }

    void send(const biometrics::engine::FingerImage &image)
    {
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian : QDataStream::BigEndian);
        out << qint32(image.width) << qint32(image.height);
        frame.append(image.pixels);
        m_socket.write(frame);
        m_socket.waitForBytesWritten(5000);
    }

private:
    QTemporaryDir m_dir;
    QString m_socketPath;
    QLocalSocket m_socket;
};

TEST(FprintSensors, TheVirtualImageSensorIsPluggedAndDeliversTheImageItWasSent)
{
    VirtualImageSensor virtualSensor;
    virtualSensor.plugIn();
    const biometrics::engine::FingerImage sent = testing_support::SyntheticFinger(7).impression(1);
    QElapsedTimer stopping;
    {
        FprintSensors sensors;
        QSignalSpy plugged(&sensors, &SensorBackend::sensorPlugged);
        QSignalSpy images(&sensors, &SensorBackend::imageAcquired);
        QSignalSpy errors(&sensors, &SensorBackend::sensorError);
        QSignalSpy fingersDown(&sensors, &SensorBackend::fingerDown);
        QSignalSpy fingersUp(&sensors, &SensorBackend::fingerUp);
        ASSERT_EQ(sensors.startCapture(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !plugged.isEmpty(); }, 10000));
        const QString id = plugged.first().first().toString();
        EXPECT_TRUE(id.startsWith(QStringLiteral("VIRTUAL_IMAGE:"))) << id.toStdString();

        sensors.startSensor(id);
        ASSERT_TRUE(virtualSensor.connect());
        virtualSensor.send(sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !images.isEmpty(); }, 10000));
        EXPECT_EQ(images.first().at(0).toString(), id);
        const auto received = images.first().at(1).value<biometrics::engine::FingerImage>();
        EXPECT_EQ(received.width, sent.width);
        EXPECT_EQ(received.height, sent.height);
        EXPECT_EQ(received.resolution, 500);
        EXPECT_TRUE(received.pixels == sent.pixels);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fingersUp.isEmpty(); }, 5000));
        EXPECT_EQ(fingersDown.size(), 1);

        sensors.stopSensor(id);
        sensors.stopCapture();
        stopping.start();
    }
    EXPECT_LT(stopping.elapsed(), FprintSensors::ShutdownWaitMs + 500);
}

} // namespace
