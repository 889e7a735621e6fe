#pragma once

#include "app/Station.h"

// The station's inner parts, for what a test cannot see through the window, the plugged
// stand-ins, the timers or the database. Valid while its station lives.
struct StationProbe
{
    explicit StationProbe(Station &station)
        : accessDecision(station.m_decision->decision())
        , context(*station.m_context)
        , pinBox(*station.m_pinBox)
        , releaseDispatch(*station.m_dispatch)
        , startupState(station.m_stationState)
        , stationDevices(station.m_devices)
        , registry(*station.m_registry)
        , commandListener(*station.m_commandListener)
        , faceSignal(station.m_faceSignal)
        , fingerprints(*station.m_fingerprints)
        , fingerprintControl(station.m_fingerprintControl)
        , engineState(station.m_engineState)
        , capture(station.m_biometrics->capture())
        , identification(station.m_biometrics->identification())
        , printConfirmation(station.m_printConfirmation)
        , turnstileLine(station.m_turnstileLine)
        , actuarLine(station.m_actuarLine)
        , actuarSensors(*station.m_actuarSensors)
    {
    }

    // The decision and the hand-off.
    decision::AccessDecision &accessDecision;
    StationContext &context;
    handoff::PinBox &pinBox;
    handoff::ReleaseDispatch &releaseDispatch;
    core::StationState &startupState; // the values the start-up read

    // The devices, plugged or built.
    const core::StationDevices &stationDevices;
    devices::Registry &registry;

    // What other programs reach the station by.
    handoff::UdpCommandListener &commandListener;
    handoff::FaceProgramSignal &faceSignal;

    // The fingerprint engine, the PC's reader and what its finger events confirm.
    biometrics::Fingerprints &fingerprints;
    biometrics::FingerprintControl &fingerprintControl;
    biometrics::EngineState &engineState;
    biometrics::FingerprintCapture &capture;
    biometrics::FingerprintIdentification &identification;
    prescription::PrintConfirmation &printConfirmation;

    // The serial ports of the window.
    core::SerialPortLine &turnstileLine; // MSComm1
    core::SerialPortLine &actuarLine;    // MSCommActuar
    turnstiles::ActuarSensors &actuarSensors;
};

// Broadcast settings for a station whose test publishes nothing.
inline handoff::RealTimeBroadcast::Settings noBroadcast()
{
    handoff::RealTimeBroadcast::Settings broadcast;
    broadcast.disabled = true;
    return broadcast;
}
