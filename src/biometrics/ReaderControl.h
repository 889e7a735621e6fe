#pragma once

#include <QString>
#include <QTimer>
#include <functional>

class QLabel;

namespace core {
class Screen;
}

namespace biometrics {

class EngineState;
class FingerprintCapture;
class Fingerprints;

// The PC's reader shared with the enrolment program: the watch gives the reader up while the
// enrolment program flags it in the settings area and takes it back when the flag is cleared;
// it also passes on the face commands other programs leave there. With two readers, the
// enrolment reader's id is set up once.
class ReaderControl
{
public:
    // SinalCadastrandoBiometria: "S" while the enrolment program uses the reader.
    struct SinalCadastrandoBiometria
    {
        static inline const QString Application = QStringLiteral("BIOMETRIA");
        static inline const QString Section = QStringLiteral("BIOMETRIA");
        static inline const QString Key = QStringLiteral("CADASTRANDO");
    };
    // CaixaComandoFacial: a face command left by another program.
    struct CaixaComandoFacial
    {
        static inline const QString Application = QStringLiteral("TREVALLINOR");
        static inline const QString Section = QStringLiteral("FACIAL");
        static inline const QString Key = QStringLiteral("FACIAL");
    };

    static constexpr int TimerVerificaLeitorMs = 350;
    static constexpr int TimerAtiva2Ms = 500;
    // After a failed start the watch tries again at most this often.
    static constexpr int RetryAfterFailureSeconds = 10;

    struct Parts
    {
        FingerprintCapture &capture;
        Fingerprints &fingerprints;
        EngineState &state;
        core::Screen &screen;
        QLabel *lblAvisoL;
        std::function<void(const QString &comando)> ExecutaComandoFacial;
    };

    explicit ReaderControl(Parts parts);

    void CmdStart_Click(); // the reader switched on
    void CmdStop_Click();  // the reader switched off
    // The watch: the reader goes to the enrolment program and back; a face command is run.
    void TimerVerificaLeitor_Timer();
    // The choice of the enrolment sensor: the configured one, or the next finger's.
    void TimerAtiva2_Timer();

    // The watch, started by the start-up and never stopped.
    void startReaderWatch() { m_timerVerificaLeitor.start(); }
    // The two-reader set-up, on TimerAtiva2's one tick.
    void startEnrolmentSensorSetup() { m_timerAtiva2.start(); }
    QTimer &timerVerificaLeitor() { return m_timerVerificaLeitor; }
    QTimer &timerAtiva2() { return m_timerAtiva2; }

private:
    bool retryDue() const;

    Parts m_parts;
    QTimer m_timerVerificaLeitor;
    QTimer m_timerAtiva2;
};

} // namespace biometrics
