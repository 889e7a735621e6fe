#pragma once

#include <QString>
#include <QStringList>

namespace core {

struct DataCenterAccount;

// What the start-up asks of the subsystems above the core. A part the station does not
// override reads as unavailable: its timer stays stopped and the start-up carries on as it
// does for a failed device.
class StartupServices
{
public:
    // StartCom's answer for a line that does not exist.
    static constexpr int PassoPortNotFound = 2;

    virtual ~StartupServices() = default;

    // Identification hand-off.
    virtual void startCardProgramPolling() {}            // TimerRegistro
    virtual void startCardReaderPolling() {}             // TimerCartao
    virtual void startKeypadPolling() {}                 // TimerTeclado
    virtual void startPinClearing(int /*intervalMs*/) {} // TimerClear
    virtual void loadMemberWindow() {}                   // formInfo, loaded and not shown

    // Turnstiles.
    virtual void startActuarSensors() {} // TimerActuar
    // The PASSO terminal library: 0 when the terminals' line opened.
    virtual int StartCom() { return PassoPortNotFound; }
    virtual int NTerm() { return 0; }

    // Online check-in partners: the tolerance label LblCheckin.
    virtual void MostraToleranciaCheckin() {}

    // Multi-unit templates: connect, test the remote table, load the other units' templates
    // (modally) and answer how many were loaded.
    virtual bool ConectaDataCenter(const DataCenterAccount &account);
    virtual bool ExisteTabelaDigitais() { return false; }
    virtual int CarregaDigitaisIntegracao() { return 0; }
    // Some of that failed for want of the data centre's answer and is tried again off the
    // window's thread: the other units are not loaded (yet).
    virtual bool otherUnitsPending() const { return false; }

    // Fingerprint sensor and the enrolment watch (TimerVerificaLeitor).
    virtual void Liga_Leitor();
    virtual void startReaderWatch() {}

    // The unload of the main window, for the ends that run it.
    virtual void unloadMainWindow() {}

    // Starts a program without a shell and without waiting; false when it could not start.
    virtual bool startProgram(const QString &program, const QStringList &arguments);
};

} // namespace core
