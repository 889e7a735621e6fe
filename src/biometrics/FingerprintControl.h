#pragma once

#include "biometrics/BiometricDisplay.h"
#include "biometrics/engine/FingerImage.h"
#include "biometrics/engine/Matcher.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace biometrics {

class SensorBackend;

// The fingerprint control of the main window (GrFingerXCtrl1): the engine's operations as
// the station calls them, and the sensor events. Operations answer the engine's result
// codes (biometrics/engine/ResultCodes.h).
class FingerprintControl : public QObject
{
    Q_OBJECT
public:
    // The sensor id of images loaded from a file.
    static inline const QString FileSensorId = QStringLiteral("FILE");
    static constexpr int FileResolution = 500;

    explicit FingerprintControl(SensorBackend *sensors = nullptr);
    // The sensors served from now on (not owned); nullptr for none.
    void setSensors(SensorBackend *sensors);

    int IniciaBiblioteca();
    int IniciaCaptura();
    void EncerraCaptura();
    void EncerraBiblioteca();
    void IniciaSensor(const QString &id);
    void ParaSensor(const QString &id);
    // threshold: the least score that counts as the same finger; rotationTolerance in degrees.
    int ParametrosIdentificacao(int threshold, int rotationTolerance);
    // Colour values with red in the low byte: ending, matched ending, bifurcation, matched
    // bifurcation, direction, matched direction.
    void CoresDisplay(const std::array<int, 6> &colours);
    // An uncompressed bitmap taken as an acquired image: ImageAcquired is raised before it
    // returns. A file it cannot use gives InvalidFileName or InvalidFileType and no event.
    int CarregaImagemArquivo(const QString &fileName, int resolution = FileResolution);
    // Quality 0-2 with the template in templateBytes, or a negative code with it empty.
    int ExtraiModelo(const engine::FingerImage &image, QByteArray &templateBytes);
    // The template becomes the query of the following comparisons.
    int PreparaIdentificacao(const QByteArray &templateBytes);
    // 1 when the candidate matches the query, 0 when not; the comparison's score in score.
    int Identifica(const QByteArray &candidate, int &score);
    // The picture of a template's minutiae over its image; context 0 shows the minutiae of
    // the last match in the matched colours, -1 shows them all plain.
    int DisplayBiometrico(const QByteArray &templateBytes, const engine::FingerImage &image, int context,
                          QImage &picture);
    int ComparaModelos(const QByteArray &query, const QByteArray &reference, int &score);

    bool libraryStarted() const { return m_libraryStarted; }
    int threshold() const { return m_threshold; }
    int rotationTolerance() const { return m_rotationTolerance; }
    // The prepared query, which an identification keeps for itself; null before one is prepared.
    std::shared_ptr<const engine::PreparedTemplate> preparedQuery() const { return m_query; }
    // A match found outside Identifica (an identification's own search) is the last match.
    void setLastMatch(const engine::Comparison &comparison) { m_lastMatch = comparison.matchedQueryMinutiae(); }

signals:
    void SensorPlug(const QString &id);
    void SensorUnplug(const QString &id);
    void FingerDown(const QString &id);
    void FingerUp(const QString &id);
    void ImageAcquired(const QString &id, const biometrics::engine::FingerImage &image);
    void SensorError(const QString &id, int code);

private:
    int compare(const engine::PreparedTemplate &query, const QByteArray &candidate, int &score);

    QPointer<SensorBackend> m_sensors;
    bool m_libraryStarted = false;
    int m_threshold = engine::Comparison::DefaultThreshold;
    int m_rotationTolerance = engine::Comparison::FullRotation;
    DisplayColours m_colours;
    std::shared_ptr<const engine::PreparedTemplate> m_query;
    std::vector<int> m_lastMatch;
};

} // namespace biometrics
