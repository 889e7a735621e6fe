#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace core {
class MainWindow;
struct StationState;
} // namespace core
namespace decision {
class HistoryWriter;
class AccessRelease;
} // namespace decision
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

namespace biometrics {

class EngineState;
class FingerprintControl;
class FingerprintIdentification;
class Fingerprints;

// The readings of the fingerprint control turned into identifications: the reader switched
// on, the sensors it accepts started and stopped, each image blocked or extracted and
// identified, and a found code shown and handed to the PIN box on TimerAchei. Images that a
// terminal posted (loaded from a file) are identified here too and answered by the terminal's
// own server; a sensor's image never touches them. A code found while another person is
// decided waits, the reading still under way, and is handed over right after.
class FingerprintCapture : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimerAcheiMs = 20;
    static constexpr int HandOffTick = 5; // EtapaExibicao of the hand-off with the blinking picture
    static constexpr int DefaultThreshold = 32;
    static constexpr int RotationTolerance = 180;

    struct Parts
    {
        FingerprintControl &control;
        EngineState &state;
        Fingerprints &fingerprints;
        FingerprintIdentification &identification;
        core::MainWindow &window;
        handoff::PinBox &pinBox;
        handoff::ReleaseContext &context; // LiberacaoBio
        decision::HistoryWriter &history;
        decision::AccessRelease &release;
        core::StationState &station; // the reading restriction and the time of the last accepted reading
    };

    explicit FingerprintCapture(Parts parts);

    // Switches the reader on: the engine started with the configured threshold and colours.
    // A failed start leaves LeitorLigado false and its text in LblLeitor.
    void Liga_Leitor();
    bool Extrair_Biometria();

    // The fingerprint control's events: a sensor plugged or unplugged, a finger placed or
    // lifted, an image read, a sensor failing.
    void GrFingerXCtrl1_SensorPlug(const QString &id);
    void GrFingerXCtrl1_SensorUnplug(const QString &id);
    void GrFingerXCtrl1_FingerDown(const QString &id);
    void GrFingerXCtrl1_FingerUp(const QString &id);
    void GrFingerXCtrl1_ImageAcquired(const QString &id, const biometrics::engine::FingerImage &image);
    void GrFingerXCtrl1_SensorError(const QString &id, int code);
    // The blink of the fingerprint picture, then the hand-off of the found code.
    void TimerAchei_Timer();

    QTimer &timerAchei() { return m_timerAchei; }
    bool LeituraEmAndamento() const { return m_leituraEmAndamento; }
    QString CodigoIdentificado() const { return m_codigoIdentificado; }
    // When the last start failed; none once a start succeeded.
    QDateTime lastFailedStart() const { return m_lastFailedStart; }

private:
    bool acceptedByTime();
    void blockReading();
    void refuseTerminalImage();
    void identifyTerminalImage();
    void identifySensorImage(bool extracted);
    void sensorIdentified(const QString &result, int score);
    void notFound();
    bool laterScreenShown() const;
    // Whether this tick of TimerAchei hands the found code over.
    bool handOffTick(bool hidePicture) const;
    void handOff();
    void endReading();
    void applyThresholdAndColours();
    void recoverFromError();
    bool refusedId(const QString &id) const;

    Parts m_parts;
    QTimer m_timerAchei;
    QString m_idLeitorIdentificacao;
    bool m_leituraEmAndamento = false;
    QString m_codigoIdentificado;
    QString m_readingShown; // the screen's message of the sensor's reading under way
    int m_etapaExibicao = 0;
    QDateTime m_lastFailedStart;
};

} // namespace biometrics
