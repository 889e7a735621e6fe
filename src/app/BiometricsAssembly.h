#pragma once

#include <memory>

namespace biometrics {
class DataCenter;
class EngineState;
class FingerprintCapture;
class FingerprintControl;
class FingerprintIdentification;
class Fingerprints;
class ReaderControl;
class RemoteFaceCommands;
class TerminalEnrolment;
} // namespace biometrics
namespace core {
class MainWindow;
class SharedDatabase;
struct StationState;
} // namespace core
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

class DecisionAssembly;

// The PC's fingerprint reader and what hangs on it: the identification of a finger, its
// capture and hand-off, the reader's watch, the enrolment on the terminals and the face
// program's commands.
class BiometricsAssembly
{
public:
    struct Parts
    {
        biometrics::Fingerprints &fingerprints;
        biometrics::FingerprintControl &control;
        biometrics::EngineState &engine;
        core::MainWindow &window;
        handoff::PinBox &pinBox;
        handoff::ReleaseContext &context;
        DecisionAssembly &decision;
        core::SharedDatabase &database;
        core::StationState &station;
        biometrics::DataCenter &dataCenter;
    };

    explicit BiometricsAssembly(Parts parts);
    ~BiometricsAssembly();
    BiometricsAssembly(const BiometricsAssembly &) = delete;
    BiometricsAssembly &operator=(const BiometricsAssembly &) = delete;

    // The engine, the sensors' control and the engine's state the reader hangs on.
    biometrics::Fingerprints &fingerprints() { return m_parts.fingerprints; }
    biometrics::FingerprintControl &control() { return m_parts.control; }
    biometrics::EngineState &engine() { return m_parts.engine; }
    biometrics::FingerprintIdentification &identification();
    biometrics::FingerprintCapture &capture();
    biometrics::ReaderControl &readerControl();
    biometrics::TerminalEnrolment &enrolment();
    biometrics::RemoteFaceCommands &faceCommands();

private:
    struct Built;
    Parts m_parts;
    std::unique_ptr<Built> m_built;
};
