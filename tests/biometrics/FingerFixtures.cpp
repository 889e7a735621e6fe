/*
 * Helpers shared by the biometrics tests: cached templates of synthetic fingers, a Biometrics row
 * writer, a services recorder and the StationFingers wiring. RecordingServices writes each call it
 * receives into calls as a pipe-separated line and reports success. StationFingers connects
 * Fingerprints and FingerprintIdentification to its own members through callbacks. Its loadBuffer
 * and identify finish asynchronous work by turning the event loop until the work ends or the bound
 * runs out.
 */
#include "FingerFixtures.h"

#include "biometrics/engine/Extractor.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace biometrics_testing {

// Each (finger, impression) pair is extracted once and kept for the life of the program. The
// returned reference stays valid because std::map does not move its elements, and one mutex covers
// both maps.
const QByteArray &fingerTemplate(int finger, int impression)
{
    static std::map<std::pair<int, int>, QByteArray> made;
    static std::mutex guard;
    const std::lock_guard lock(guard);
    const auto key = std::make_pair(finger, impression);
    auto found = made.find(key);
    if (found == made.end()) {
        static std::map<int, testing_support::SyntheticFinger> fingers;
        auto cachedFinger = fingers.find(finger);
        if (cachedFinger == fingers.end())
            cachedFinger = fingers.emplace(finger, testing_support::SyntheticFinger(quint32(finger))).first;
        const auto extraction =
            biometrics::engine::extractTemplate(cachedFinger->second.impression(quint32(1000 * finger + impression)));
        EXPECT_GE(extraction.code, 0) << "finger " << finger << " impression " << impression;
        // A failed extraction is reported but its bytes are cached anyway, so later calls return
        // them without retrying.
        found = made.emplace(key, extraction.bytes).first;
    }
    return found->second;
}

void enrol(const testing_support::TestDatabase &db, const QByteArray &templateBytes, const QString &identificador)
{
    // Every row is written as finger (dedo) 1.
    db.insert(QStringLiteral("Biometrics"), {{QStringLiteral("template"), templateBytes},
                                             {QStringLiteral("identificador"), identificador},
                                             {QStringLiteral("dedo"), 1}});
}

bool RecordingServices::GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao)
{
    calls << QStringLiteral("GravaLogIntegracaoAluno|%1|%2|%3").arg(idSede).arg(codaluno).arg(acao);
    return true;
}

bool RecordingServices::GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao)
{
    calls << QStringLiteral("GravaLogIntegracaoPersonal|%1|%2|%3").arg(idSede).arg(codpersonal).arg(acao);
    return true;
}

void RecordingServices::GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                       const QString &usuario)
{
    calls << QStringLiteral("GravaHistorico|%1|%2|%3|%4").arg(acao, aluno, personal, usuario);
}

bool RecordingServices::LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID)
{
    calls << QStringLiteral("LiberaAcesso|%1|%2").arg(textoLiberacao).arg(semRespostaControlID);
    return true;
}

// Members are built in declaration order, and fingerprints and identification come last, so
// everything their initializers take by reference already exists. staffOnly is read live through
// the lambda, a reload request sets reloadEnabled, and each shown image is kept in picture.
StationFingers::StationFingers(std::function<QString()> dataFolder)
    : fingerprints({control, state, screen, std::move(dataFolder), [this] { return staffOnly; },
                    [this] { reloadEnabled = true; }, [this](const QImage &shown) { picture = shown; }})
    , identification({fingerprints, control, state, screen, services, services, services, decisionState,
                      [this](const QString &position) { positions << position; }})
{
    // The event sink is attached after construction and appends each reader event to events.
    fingerprints.setEventSink([this](const QString &text) { events << text; });
}

// Bounds of the waits only: each ends as soon as its work does.
constexpr int WaitBoundMs = 120000;

int StationFingers::loadBuffer()
{
    fingerprints.loadBuffer();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !fingerprints.bufferLoading(); }, WaitBoundMs));
    // The top index plus one; for example, a top of 2 means three templates.
    return fingerprints.TopoBufferDigitais() + 1;
}

QString StationFingers::identify(int *score)
{
    std::optional<std::pair<QString, int>> end;
    identification.Identify([&end](const QString &result, int scored) { end.emplace(result, scored); });
    EXPECT_TRUE(QTest::qWaitFor([&end] { return end.has_value(); }, WaitBoundMs));
    // On timeout the failed expectation is recorded and an empty result returned, with score left
    // untouched.
    if (!end)
        return {};
    if (score)
        *score = end->second;
    return end->first;
}

void StationFingers::startWithCurrent(const QByteArray &templateBytes)
{
    // ASSERT in a void helper returns from the helper only, so the template is not set if the
    // start fails.
    ASSERT_EQ(fingerprints.InitializeGrFinger(), 0);
    state.TemplateAtual = templateBytes;
}

} // namespace biometrics_testing
