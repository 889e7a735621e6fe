#pragma once

#include "biometrics/DataCenter.h"
#include "biometrics/TemplateBuffers.h"

#include <QObject>
#include <QTimer>

namespace biometrics {

// Loads the other units' templates again after a load that failed for want of the data
// centre's answer (the server away at start-up, or lost while the start-up loaded): every
// RetryIntervalMs, in the background, until the server answers. A load that went through
// replaces the buffer whole; one the server refused is logged and not tried again. The window
// never waits for it.
class OtherUnitsReload : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 5000;

    OtherUnitsReload(DataCenter &dataCenter, BufferDigitaisIntegracao &buffer);

    // Tries again after RetryIntervalMs (and so on until the server answers).
    void start();
    // A load is due or under way: the other units are not loaded.
    bool pending() const { return m_timer.isActive() || m_loading; }
    // Its tick starts a try (tests fire it).
    QTimer &timer() { return m_timer; }

signals:
    // The buffer holds the other units' templates now: count entries.
    void loaded(int count);

private:
    void tryNow();
    void finished(DataCenterReload reload);

    DataCenter &m_dataCenter;
    BufferDigitaisIntegracao &m_buffer;
    QTimer m_timer;
    bool m_loading = false;
};

} // namespace biometrics
