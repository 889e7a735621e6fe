#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace core {

// The fingerprint engine and its in-memory template buffer BufferDigitais.
class FingerprintEngine
{
public:
    virtual ~FingerprintEngine() = default;
    // TimerAtiva2: takes the enrolment sensor's id (two readers in use).
    virtual void startEnrolmentSensorSetup() = 0;
    // SENSOR_DE_CADASTRO emptied: one reader only.
    virtual void clearEnrolmentSensor() = 0;
    // TopoBufferDigitais = -1, MaiorIndexBufferDigitais = 0.
    virtual void clearBuffer() = 0;
    // TimerBufDig: loads the buffer when "Usar as digitais em buffer (SIM/NÃO)" is on.
    virtual void startBufferLoad() = 0;
    // Starts appending every template of Biometrics to the buffer, showing its progress every
    // hundred records and the count at the end.
    virtual void loadBuffer() = 0;
    virtual void FinalizeGrFinger() = 0;

    // GrFingerXCtrl1_FingerDown and _FingerUp call the handler at every finger placed on or
    // lifted from the sensor, whatever else they do with the event.
    void setFingerHandler(std::function<void()> handler) { m_fingerHandler = std::move(handler); }

protected:
    void fingerEvent() const
    {
        if (m_fingerHandler)
            m_fingerHandler();
    }

private:
    std::function<void()> m_fingerHandler;
};

// The remote check-in store and its settings dialog.
class CheckinStore
{
public:
    virtual ~CheckinStore() = default;
    // False when the store cannot be reached; unless silent, the reason shows in LblInfoExtra.
    virtual bool ConectaCheckin(bool silent) = 0;
    virtual bool ExisteTabelaCheckin() = 0;
    virtual void DesconectaCheckin() = 0;
    // FormCfgAG, shown modally; returns when it closes.
    virtual void FormCfgAG_Show() = 0;

    // A suffix that may name the gym's tables: [a-z0-9_]{1,64}.
    static bool suffixUsable(const QString &suffix);
};

// The parts of the station beside its device families. One that is not plugged in is not
// available here: the station says so on its status label and goes on.
struct StationDevices
{
    FingerprintEngine *fingerprints = nullptr;
    CheckinStore *checkin = nullptr;
};

// The status text of a family or part that has no driver on this station.
inline QString notAvailable(const QString &family)
{
    return family + QStringLiteral(" não disponível nesta estação");
}

} // namespace core
