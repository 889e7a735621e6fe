#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QObject>
#include <QString>

namespace biometrics {

// Where the fingerprint control gets its sensors: plugged and unplugged sensors, fingers
// placed and lifted, and the images they take. Its signals reach the control on the window's
// thread, whatever thread the sensors are served on.
class SensorBackend : public QObject
{
    Q_OBJECT
public:
    // IniciaCaptura: starts watching for sensors; a negative result code when it cannot.
    virtual int startCapture() = 0;
    virtual void stopCapture() = 0;
    virtual void startSensor(const QString &id) = 0;
    virtual void stopSensor(const QString &id) = 0;

signals:
    void sensorPlugged(const QString &id);
    void sensorUnplugged(const QString &id);
    void fingerDown(const QString &id);
    void fingerUp(const QString &id);
    void imageAcquired(const QString &id, const biometrics::engine::FingerImage &image);
    // A sensor failed: an engine result code (-201 connecting, -202 capturing, -203 stopping,
    // -209 an image refused).
    void sensorError(const QString &id, int code);
};

} // namespace biometrics
