#pragma once

#include "biometrics/SensorBackend.h"

#include <memory>

namespace biometrics {

// The PC's fingerprint sensors through libfprint: image sensors only, each served on a thread
// of its own with its own GLib main context, so that a hung sensor never holds the window.
// Every call asks the thread and returns at once; the sensors' events come back as queued
// signals. A sensor's id is its driver name and device id, upper-cased ("DRIVER:ID").
// Opening, closing and cancelling wait at most DeviceWaitMs; then the sensor is dropped
// (-201 when opening, -203 when stopping). A failed capture is tried again after
// CaptureRetryMs; at the end the thread gets ShutdownWaitMs to close its sensors.
class FprintSensors : public SensorBackend
{
    Q_OBJECT
public:
    static constexpr int DeviceWaitMs = 5000;
    static constexpr int CaptureRetryMs = 1000;
    static constexpr int ShutdownWaitMs = 2000;

    FprintSensors();
    ~FprintSensors() override;

    int startCapture() override;
    void stopCapture() override;
    void startSensor(const QString &id) override;
    void stopSensor(const QString &id) override;

    class Worker;

signals:
    // A line for the error log, from the sensors' thread.
    void logLine(const QString &text);

private:
    Worker *m_worker = nullptr; // lives until its thread ends
};

} // namespace biometrics
