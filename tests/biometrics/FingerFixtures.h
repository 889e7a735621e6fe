#pragma once

#include "biometrics/DBClass.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/Fingerprints.h"
#include "core/database/Database.h"
#include "decision/DecisionState.h"
#include "decision/Services.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace biometrics_testing {

// The template of a synthetic finger's impression, made once per test program.
const QByteArray &fingerTemplate(int finger, int impression);

// A template row of Biometrics.
void enrol(const testing_support::TestDatabase &db, const QByteArray &templateBytes, const QString &identificador);

// A recording screen that can act while a message shows, as the station yields there.
struct HookedScreen : testing_support::RecordingScreen
{
    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                        bool keepPin = false) override
    {
        RecordingScreen::MostraMensagem(text, style, noDevice, keepPin);
        if (onMessage)
            onMessage(text);
    }
    std::function<void(const QString &)> onMessage;
};

// The other subsystems as Identify reaches them, each call written down.
class RecordingServices : public decision::OtherUnits, public decision::HistoryWriter, public decision::AccessRelease
{
public:
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao) override;
    bool GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao) override;
    QString NomeUnidade() const override { return QStringLiteral("CENTRO"); }
    void GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                        const QString &usuario) override;
    qint64 keep(const QString &, const QString &, const QString &, const QString &, const QDateTime &) override
    {
        return 0;
    }
    void writeKept(qint64) override {}
    void dropKept(qint64) override {}
    bool LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID) override;

    QStringList calls;
};

// A fresh program folder and database.
struct FreshDatabase
{
    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
};

// One station's engine layer and identification over the database of a data folder, with the
// staff-only mode and the events of the reader at hand.
struct StationFingers
{
    explicit StationFingers(std::function<QString()> dataFolder);

    HookedScreen screen;
    RecordingServices services;
    biometrics::FingerprintControl control;
    biometrics::EngineState state;
    bool staffOnly = false;
    bool reloadEnabled = false;
    QImage picture;
    QStringList events;
    QStringList positions;
    decision::DecisionState decisionState;
    biometrics::Fingerprints fingerprints;
    biometrics::FingerprintIdentification identification;

    // The buffer's load, waited for while the window's loop turns; how many it holds.
    int loadBuffer();
    // Identify waited for the same way: its result, and its score in score when given.
    QString identify(int *score = nullptr);

    // The engine on, with the given template as the current one.
    void startWithCurrent(const QByteArray &templateBytes);
};

// A station's fingers over a fresh database; another station may share it (StationFingers
// over db.folder()).
struct EngineFixture : FreshDatabase, StationFingers
{
    EngineFixture() : StationFingers([this] { return db.folder(); }) {}
};

} // namespace biometrics_testing
