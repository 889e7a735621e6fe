#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace core {

// Where a device family is reached, as the settings give it. The port is empty when its
// setting is not a port number.
struct DeviceAddress
{
    QString host;
    std::optional<quint16> port;
};

// A device family the start-up switches on: it connects, listens or starts its own
// connection timer. The family's driver implements it and reports on its own status label.
class DeviceFamily
{
public:
    virtual ~DeviceFamily() = default;
    virtual void start(const DeviceAddress &address) = 0;
};

// The Topdata Inner state loop.
class TopdataInner
{
public:
    virtual ~TopdataInner() = default;
    // Command1's click: sets the Inners up and runs MaquinaEstadosInner for the rest of the run.
    virtual void Command1_Click() = 0;
    // PararInner: the loop leaves at its next pass.
    virtual void PararInner() = 0;
    // Closes the Inners' communication port.
    virtual void FecharPortaComunicacao() = 0;
    virtual int currentInnerNumber() const = 0;
    // Puts the current Inner into state 1: the loop sends it offline and ends the program.
    virtual void sendOfflineCommand() = 0;
};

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
    // Appends every template of Biometrics to the buffer, showing its progress every hundred
    // records and the count at the end; returns how many were loaded.
    virtual int loadBuffer() = 0;
    virtual void FinalizeGrFinger() = 0;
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
};

// The families this station drives. A family whose driver is not plugged in is not
// available here: the station says so on its status label and goes on.
struct StationDevices
{
    DeviceFamily *henry = nullptr;
    DeviceFamily *toletus = nullptr;
    DeviceFamily *controlId = nullptr;        // the main terminal and its push server
    DeviceFamily *controlIdSecond = nullptr;  // the separate collector
    DeviceFamily *tupa = nullptr;
    DeviceFamily *tecnibra = nullptr;
    DeviceFamily *systemTech = nullptr;
    DeviceFamily *intelbras = nullptr;
    TopdataInner *topdata = nullptr;
    FingerprintEngine *fingerprints = nullptr;
    CheckinStore *checkin = nullptr;
};

// The status text of a family that has no driver on this station.
inline QString notAvailable(const QString &family)
{
    return family + QStringLiteral(" não disponível nesta estação");
}

} // namespace core
