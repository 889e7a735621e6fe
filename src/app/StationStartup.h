/*
 * Declares the station's answers to the generic start-up: mostly one-line forwards to the polling
 * timers, the Actuar sensors, the PASSO driver and the fingerprint reader, plus the data-centre
 * steps implemented alongside. It borrows every subsystem by reference and owns only the
 * other-units reload, the unload callback and the PIN-clearing interval.
 */
#pragma once

#include "biometrics/FingerprintCapture.h"
#include "biometrics/OtherUnitsReload.h"
#include "biometrics/ReaderControl.h"
#include "core/settings/CheckinTolerance.h"
#include "core/window/MainWindow.h"
#include "core/startup/StartupServices.h"
#include "core/StationState.h"
#include "turnstiles/actuar/ActuarSensors.h"
#include "turnstiles/passo/PassoDriver.h"

#include <QTimer>
#include <functional>

class DataCenterOtherUnits;
class QWidget;

namespace biometrics {
class DataCenter;
class Fingerprints;
} // namespace biometrics

// What the start-up asks of the subsystems this station has: it starts their timers and
// shows the check-in tolerances.
class StationStartupServices : public core::StartupServices
{
public:
    struct Timers
    {
        QTimer &cardProgramPoll; // TimerRegistro, the card program's mailbox
        QTimer &cardReaderPoll;  // TimerCartao, the Wiegand card reader
        QTimer &keypadPoll;      // TimerTeclado, the serial keypad
    };

    // The other units' templates: the data centre, the buffer they load into, the PIN index.
    struct OtherUnits
    {
        biometrics::DataCenter &dataCenter;
        biometrics::Fingerprints &fingerprints;
        DataCenterOtherUnits &directory;
        QWidget *window; // the loading window's parent
    };

    struct Reader
    {
        biometrics::FingerprintCapture &capture;
        biometrics::ReaderControl &control;
    };

    StationStartupServices(Timers timers, Reader reader, core::MainWindow &window,
                           turnstiles::ActuarSensors &actuarSensors, turnstiles::PassoDriver &passo,
                           OtherUnits otherUnits, std::function<void()> unload, core::StationState &state);

    void startCardProgramPolling() override { m_timers.cardProgramPoll.start(); }
    void startCardReaderPolling() override { m_timers.cardReaderPoll.start(); }
    void startKeypadPolling() override { m_timers.keypadPoll.start(); }
    // The Actuar mode is read from the station state when the start-up asks, not when this object
    // is built.
    void startActuarSensors() override { m_actuarSensors.start(m_state.ModoActuar); }
    // StartCom and NTerm return the PASSO driver's own values unchanged.
    int StartCom() override { return m_passo.StartCom(); }
    int NTerm() override { return m_passo.NTerm(); }
    // Only records the interval; no timer is started here, so the owner of the PIN clearing reads
    // it back through pinClearingMs().
    void startPinClearing(int intervalMs) override { m_pinClearingMs = intervalMs; }
    int pinClearingMs() const { return m_pinClearingMs; }
    void MostraToleranciaCheckin() override { core::MostraToleranciaCheckin(*m_window.lblCheckin()); }
    void unloadMainWindow() override { m_unload(); }
    bool ConectaDataCenter(const core::DataCenterAccount &account) override;
    bool ExisteTabelaDigitais() override;
    int CarregaDigitaisIntegracao() override;
    bool otherUnitsPending() const override { return m_otherUnitsReload.pending(); }
    biometrics::OtherUnitsReload &otherUnitsReload() { return m_otherUnitsReload; }
    // Reader calls go to two objects: capture turns the reader on, control watches it.
    void Liga_Leitor() override { m_reader.capture.Liga_Leitor(); }
    void startReaderWatch() override { m_reader.control.startReaderWatch(); }

private:
    Timers m_timers;
    Reader m_reader;
    core::MainWindow &m_window;
    turnstiles::ActuarSensors &m_actuarSensors;
    turnstiles::PassoDriver &m_passo;
    OtherUnits m_otherUnits;
    std::function<void()> m_unload;
    core::StationState &m_state;
    biometrics::OtherUnitsReload m_otherUnitsReload;
    // Zero until startPinClearing is called.
    int m_pinClearingMs = 0;
};
