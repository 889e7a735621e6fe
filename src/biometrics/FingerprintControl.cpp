/*
 * Wraps the fingerprint engine in a QObject that re-emits a sensor backend's events as its own
 * signals and runs engine operations only after IniciaBiblioteca has set the started flag. It
 * keeps the state those operations share: match threshold, rotation tolerance, display colours, a
 * prepared query template and the query minutiae of the last match. PreparaIdentificacao must come
 * before Identifica. A comparison at or above the threshold records matched minutiae, which
 * DisplayBiometrico with context 0 draws in the matched colours.
 */
#include "biometrics/FingerprintControl.h"

#include "biometrics/SensorBackend.h"
#include "biometrics/engine/BitmapFile.h"
#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/ResultCodes.h"
#include "core/log/ErrorLog.h"

namespace biometrics {

namespace Result = engine::Result;

FingerprintControl::FingerprintControl(SensorBackend *sensors)
{
    // Goes through setSensors so the constructor makes the same connections as a later backend
    // change; m_sensors starts null, so nothing is disconnected here.
    setSensors(sensors);
}

void FingerprintControl::setSensors(SensorBackend *sensors)
{
    // Drops every connection from the old backend to this object, so after a switch no events
    // arrive from both. Being a QPointer, m_sensors reads null once its backend is destroyed, and
    // this step is then skipped.
    if (m_sensors)
        disconnect(m_sensors, nullptr, this, nullptr);
    m_sensors = sensors;
    if (!sensors)
        return;
    // Signal-to-signal connections: each backend event is re-emitted as this control's signal with
    // the same arguments.
    connect(sensors, &SensorBackend::sensorPlugged, this, &FingerprintControl::SensorPlug);
    connect(sensors, &SensorBackend::sensorUnplugged, this, &FingerprintControl::SensorUnplug);
    connect(sensors, &SensorBackend::fingerDown, this, &FingerprintControl::FingerDown);
    connect(sensors, &SensorBackend::fingerUp, this, &FingerprintControl::FingerUp);
    connect(sensors, &SensorBackend::imageAcquired, this, &FingerprintControl::ImageAcquired);
    connect(sensors, &SensorBackend::sensorError, this, &FingerprintControl::SensorError);
}

int FingerprintControl::IniciaBiblioteca()
{
    // Starting does no sensor or engine work; it only sets the flag that the operations below
    // check.
    m_libraryStarted = true;
    return Result::Ok;
}

int FingerprintControl::IniciaCaptura()
{
    if (!m_libraryStarted)
        return Result::NotInitialized;
    // With no backend attached, starting capture still reports Ok.
    return m_sensors ? m_sensors->startCapture() : Result::Ok;
}

void FingerprintControl::EncerraCaptura()
{
    if (m_sensors)
        m_sensors->stopCapture();
}

void FingerprintControl::EncerraBiblioteca()
{
    m_libraryStarted = false;
    // Dropping the query and last match means Identifica answers NotNow after a restart until a
    // new PreparaIdentificacao.
    m_query.reset();
    m_lastMatch.clear();
}

void FingerprintControl::IniciaSensor(const QString &id)
{
    if (m_sensors)
        m_sensors->startSensor(id);
}

void FingerprintControl::ParaSensor(const QString &id)
{
    if (m_sensors)
        m_sensors->stopSensor(id);
}

int FingerprintControl::ParametrosIdentificacao(int threshold, int rotationTolerance)
{
    // Both bounds are inclusive, so a threshold equal to MaxScore is accepted; a rejected call
    // keeps both previous values.
    if (threshold < 0 || threshold > engine::Comparison::MaxScore || rotationTolerance < 0
        || rotationTolerance > engine::Comparison::FullRotation)
        return Result::OutOfBounds;
    m_threshold = threshold;
    m_rotationTolerance = rotationTolerance;
    return Result::Ok;
}

void FingerprintControl::CoresDisplay(const std::array<int, 6> &colours)
{
    m_colours = DisplayColours::fromRgbValues(colours);
}

int FingerprintControl::CarregaImagemArquivo(const QString &fileName, int resolution)
{
    if (!m_libraryStarted)
        return Result::NotInitialized;
    const engine::BitmapRead read = engine::readBitmapFile(fileName, resolution);
    if (read.code != Result::Ok) {
        core::logError(QStringLiteral("CarregaImagemArquivo"), read.refusal, read.code);
        return read.code;
    }
    // Raised under FileSensorId, so listeners can handle it like a sensor's image while still
    // telling it apart.
    emit ImageAcquired(FileSensorId, read.image);
    return Result::Ok;
}

int FingerprintControl::ExtraiModelo(const engine::FingerImage &image, QByteArray &templateBytes)
{
    // Cleared before any check, so every failing path leaves the caller's buffer empty.
    templateBytes.clear();
    if (!m_libraryStarted)
        return Result::NotInitialized;
    const engine::Extraction extraction = engine::extractTemplate(image);
    templateBytes = extraction.bytes;
    return extraction.code;
}

int FingerprintControl::PreparaIdentificacao(const QByteArray &templateBytes)
{
    // Reset first, so a failed prepare leaves no query and Identifica cannot silently compare
    // against an earlier finger.
    m_query.reset();
    if (!m_libraryStarted)
        return Result::NotInitialized;
    const engine::TemplateParse parsed = engine::parseTemplate(templateBytes);
    if (!parsed.value)
        return Result::InvalidTemplate;
    // Held as a shared_ptr so an identification can keep it through preparedQuery while a later
    // prepare replaces m_query.
    m_query = engine::PreparedTemplate::prepare(*parsed.value);
    return Result::Ok;
}

int FingerprintControl::Identifica(const QByteArray &candidate, int &score)
{
    score = 0;
    if (!m_libraryStarted)
        return Result::NotInitialized;
    if (!m_query)
        return Result::NotNow;
    return compare(*m_query, candidate, score);
}

int FingerprintControl::ComparaModelos(const QByteArray &query, const QByteArray &reference, int &score)
{
    score = 0;
    if (!m_libraryStarted)
        return Result::NotInitialized;
    const engine::TemplateParse parsed = engine::parseTemplate(query);
    if (!parsed.value)
        return Result::InvalidTemplate;
    // Prepares the query afresh for this call and leaves m_query untouched.
    return compare(*engine::PreparedTemplate::prepare(*parsed.value), reference, score);
}

int FingerprintControl::compare(const engine::PreparedTemplate &query, const QByteArray &candidate, int &score)
{
    // The candidate is parsed and prepared on every call; an unparsable one gives InvalidTemplate
    // with score left at 0.
    const engine::TemplateParse parsed = engine::parseTemplate(candidate);
    if (!parsed.value)
        return Result::InvalidTemplate;
    const engine::Comparison comparison(query, *engine::PreparedTemplate::prepare(*parsed.value), m_rotationTolerance);
    score = comparison.score();
    // With threshold 40, a score of 39 returns 0 and keeps the previous m_lastMatch; a score of 40
    // returns Matched and replaces it.
    if (score < m_threshold)
        return 0;
    m_lastMatch = comparison.matchedQueryMinutiae();
    return Result::Matched;
}

int FingerprintControl::DisplayBiometrico(const QByteArray &templateBytes, const engine::FingerImage &image,
                                          int context, QImage &picture)
{
    if (!image.hasPixels())
        return Result::NullParameter;
    const engine::TemplateParse parsed = engine::parseTemplate(templateBytes);
    // An unparsable template still draws the image, with an empty minutiae set instead of failing.
    const engine::MinutiaeTemplate features = parsed.value.value_or(engine::MinutiaeTemplate{});
    // Any context other than 0 passes no matched minutiae, so everything is drawn in the plain
    // colours.
    picture = drawFingerprint(image, features, context == 0 ? m_lastMatch : std::vector<int>{}, m_colours);
    return Result::Ok;
}

} // namespace biometrics
