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

    // The sensor takes an image only while a capture waits for it: the image is offered
    // again until the sensors deliver one.
    bool offerUntilTaken(const biometrics::engine::FingerImage &image, const QSignalSpy &images)
    {
        return QTest::qWaitFor([&] {
            if (images.isEmpty())
                sendFrame(image.width, image.height, image.pixels);
            return QTest::qWaitFor([&] { return !images.isEmpty(); }, 300);
        }, 10000);
    }
    // A width of -2 is a command: the capture under way fails with the error in the height.
    void sendError(int deviceError) { sendFrame(-2, deviceError, {}); }

private:
    void sendFrame(qint32 width, qint32 height, const QByteArray &pixels)
    {
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian : QDataStream::BigEndian);
        out << width << height;
        frame.append(pixels);
        m_socket.write(frame);
        m_socket.waitForBytesWritten(5000);
    }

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
        ASSERT_TRUE(virtualSensor.offerUntilTaken(sent, images));
        EXPECT_EQ(images.first().at(0).toString(), id);
        const auto received = images.first().at(1).value<biometrics::engine::FingerImage>();
        EXPECT_EQ(received.width, sent.width);
        EXPECT_EQ(received.height, sent.height);
        EXPECT_EQ(received.resolution, 500);
        EXPECT_TRUE(received.pixels == sent.pixels);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fingersUp.isEmpty(); }, 5000));
        EXPECT_FALSE(fingersDown.isEmpty());

        sensors.stopSensor(id);
        sensors.stopCapture();
        stopping.start();
    }
    EXPECT_LT(stopping.elapsed(), FprintSensors::ShutdownWaitMs + 500);
}

TEST(FprintSensors, AFailedCaptureIsReportedAndTriedAgain)
{
    VirtualImageSensor virtualSensor;
    virtualSensor.plugIn();
    FprintSensors sensors;
    QSignalSpy plugged(&sensors, &SensorBackend::sensorPlugged);
    QSignalSpy images(&sensors, &SensorBackend::imageAcquired);
    QSignalSpy errors(&sensors, &SensorBackend::sensorError);
    ASSERT_EQ(sensors.startCapture(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plugged.isEmpty(); }, 10000));
    const QString id = plugged.first().first().toString();
    sensors.startSensor(id);
    ASSERT_TRUE(virtualSensor.connect());

    virtualSensor.sendError(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    QElapsedTimer sinceError;
    sinceError.start();
    EXPECT_EQ(errors.first(), (QVariantList{id, -202}));
    EXPECT_TRUE(virtualSensor.offerUntilTaken(testing_support::SyntheticFinger(3).impression(1), images));
    EXPECT_GE(sinceError.elapsed(), FprintSensors::CaptureRetryMs - 200);  // the capture waited before its retry
}

} // namespace
