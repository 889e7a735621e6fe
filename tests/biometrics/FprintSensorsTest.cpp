/*
 * Checks FprintSensors through its SensorBackend signals against a virtual image sensor: the
 * sensor is reported as plugged, an image offered to it arrives with the same pixels, and a failed
 * capture is reported and then retried. Each test plugs the virtual sensor in before capture
 * starts and waits for sensorPlugged to learn the sensor's id. It then starts that sensor,
 * connects the virtual sensor and offers an image until imageAcquired is recorded. The first test
 * also times the teardown of FprintSensors against ShutdownWaitMs.
 */
#include "biometrics/FprintSensors.h"

#include "support/fingerprints/SyntheticFinger.h"
#include "support/fingerprints/VirtualImageSensor.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using biometrics::FprintSensors;
using biometrics::SensorBackend;
using testing_support::VirtualImageSensor;

namespace {

TEST(FprintSensors, TheVirtualImageSensorIsPluggedAndDeliversTheImageItWasSent)
{
    VirtualImageSensor virtualSensor;
    // The sensor is plugged in before startCapture, so the wait for sensorPlugged below has a
    // device to report.
    virtualSensor.plugIn();
    const biometrics::engine::FingerImage sent = testing_support::SyntheticFinger(7).impression(1);
    QElapsedTimer stopping;
    {
        // FprintSensors lives in an inner scope so that its destructor runs at the closing brace,
        // after the timer has started.
        FprintSensors sensors;
        // The spies are made before startCapture, so no signal emitted during the start is missed.
        QSignalSpy plugged(&sensors, &SensorBackend::sensorPlugged);
        QSignalSpy images(&sensors, &SensorBackend::imageAcquired);
        QSignalSpy errors(&sensors, &SensorBackend::sensorError);
        QSignalSpy fingersDown(&sensors, &SensorBackend::fingerDown);
        QSignalSpy fingersUp(&sensors, &SensorBackend::fingerUp);
        ASSERT_EQ(sensors.startCapture(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !plugged.isEmpty(); }, 10000));
        // The first argument of the first plug signal is the id that the later calls and signals
        // use.
        const QString id = plugged.first().first().toString();
        EXPECT_TRUE(id.startsWith(QStringLiteral("VIRTUAL_IMAGE:"))) << id.toStdString();

        sensors.startSensor(id);
        ASSERT_TRUE(virtualSensor.connect());
        ASSERT_TRUE(virtualSensor.offerUntil(sent, [&] { return !images.isEmpty(); }));
        EXPECT_EQ(images.first().at(0).toString(), id);
        const auto received = images.first().at(1).value<biometrics::engine::FingerImage>();
        EXPECT_EQ(received.width, sent.width);
        EXPECT_EQ(received.height, sent.height);
        // The resolution is expected to be 500 whatever the sent image holds.
        EXPECT_EQ(received.resolution, 500);
        EXPECT_TRUE(received.pixels == sent.pixels);
        EXPECT_TRUE(errors.isEmpty());
        // After the image, a finger-up must follow within 5 s, and a finger-down must also have
        // been seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fingersUp.isEmpty(); }, 5000));
        EXPECT_FALSE(fingersDown.isEmpty());

        sensors.stopSensor(id);
        sensors.stopCapture();
        stopping.start();
    }
    // Destruction after stopSensor and stopCapture must end within ShutdownWaitMs, with 500 ms of
    // slack.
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
    // The error that is sent arrives as the code -202 together with the sensor id.
    EXPECT_EQ(errors.first(), (QVariantList{id, -202}));
    EXPECT_TRUE(
        virtualSensor.offerUntil(testing_support::SyntheticFinger(3).impression(1), [&] { return !images.isEmpty(); }));
    // The 200 ms of slack keeps timer jitter from failing the check.
    EXPECT_GE(sinceError.elapsed(), FprintSensors::CaptureRetryMs - 200); // the capture waited before its retry
}

} // namespace
