#pragma once

#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "decision/AccessDecision.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionState.h"
#include "decision/Services.h"
#include "decision/Settings.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace decision_tests {

// The day the fixture's clock stands on: a Tuesday, the grid of "terça".
inline const QDate Today(2026, 3, 10);
// A member's name with an accent-free first name, as the desk writes it.
inline const QString Maria = QStringLiteral("Maria Aparecida Souza");

// Every service the decision calls, recording each call as one "Name|arg|arg" line in order.
class RecordingServices : public decision::AccessRelease,
                          public decision::HistoryWriter,
                          public decision::RealTimeLog,
                          public decision::MemberWindow,
                          public decision::DenialDisplay,
                          public decision::WorkoutCheck,
                          public decision::OtherUnits,
                          public decision::StationPanels,
                          public decision::CheckinPartners
{
public:
    bool LiberaAcesso(const QString &texto, bool semResposta) override;
    void GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                        const QString &usuario) override;
    // A kept row shows as its GravaHistorico line when it is written.
    qint64 keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                const QDateTime &moment) override;
    void writeKept(qint64 key) override;
    void dropKept(qint64 key) override;
    void EnviaLog(const QString &texto) override;
    void verificaAvisos(decision::TableRow &pessoa, const QString &tipo) override;
    void verificaAvisosVisitante(decision::TableRow &pessoa, const QString &tipo) override;
    void verificaAcessoManual() override;
    void fillPassport(const decision::PassportWindowText &text) override;
    void showModal() override;
    void AvisoAcessoNegado(const QString &texto) override;
    void VerificarPrescricoes(qint64 codigo) override;
    void recordPrinted() override { sheetOutcomes.append(QStringLiteral("recordPrinted|%1").arg(releases())); }
    void dropPrinted() override { sheetOutcomes.append(QStringLiteral("dropPrinted|%1").arg(releases())); }
    std::optional<decision::OtherUnitMember> findBySenha(const QString &senha) const override;
    bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao) override;
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return true; }
    QString NomeUnidade() const override { return QStringLiteral("CENTRO"); }
    void setBordaVisible(bool visible) override;
    void clearPartnerStatus() override {}
    void hidePartnerPictures() override { events.append(QStringLiteral("hidePartnerPictures")); }
    bool segundoBancoAberto() const override { return secondDatabase; }
    bool ValidaCheckinGympass(qint64 codigo, const QString &idParceiro) override;
    bool ValidaCheckinTotalPass(qint64 codigo, const QString &idParceiro) override;
    bool CarregaTempoGymPass() override { return gympassStay; }
    bool CarregaTempoTotalPass() override { return totalPassStay; }
    void setPartnerStatus(decision::CheckinPartner partner, const QString &text) override;
    QList<decision::KeptCheckin> keptCheckinsOfToday(qint64) override { return keptCheckins; }
    bool writeKeptCheckins() override { return true; }

    // The calls whose line starts with name.
    QStringList calls(const QString &name) const;
    qsizetype releases() const { return calls(QStringLiteral("LiberaAcesso")).size(); }

    struct KeptRow
    {
        QString line;
        QDateTime moment;
    };

    QStringList events;
    // What became of the workout check's sheet, with the releases asked for by then.
    QStringList sheetOutcomes;
    QList<KeptRow> keptRows;
    QList<decision::KeptCheckin> keptCheckins;
    QList<decision::OtherUnitMember> otherUnitMembers;
    std::function<void()> duringModal;
    std::function<void()> duringWorkout;
    bool windowFillFails = false;
    bool turnstileFails = false; // LiberaAcesso opens no turnstile
    bool secondDatabase = false;
    bool partnersAccept = false; // what the online validations answer
    bool gympassStay = false;
    bool totalPassStay = false;
};

// Another program holding the database's write lock for as long as it lives; the station waits
// for it only briefly.
class OtherProgramWriting
{
public:
    explicit OtherProgramWriting(const testing_support::TestDatabase &db);
    ~OtherProgramWriting();
    OtherProgramWriting(const OtherProgramWriting &) = delete;
    OtherProgramWriting &operator=(const OtherProgramWriting &) = delete;

private:
    const testing_support::TestDatabase &m_db;
};

// A station folder, a database from the schema with a settings row, the recording services
// and the decision on them. The clock stands on Tuesday 10 March 2026, 10:00.
class DecisionTest : public ::testing::Test
{
protected:
    DecisionTest();

    // Puts text into the PIN box and runs the decision on a started station: the check-in
    // tolerances hold numbers, as the start-up leaves them.
    void decide(const QString &box);
    // A run for calling one stage or check directly, on the given acesso row.
    decision::DecisionRun runOn(const decision::TableRow &rsAcesso);
    static decision::TableRow acessoRow(qint64 codigo);
    void setSetting(const QString &column, const QVariant &value);
    void setClock(const QDate &date, const QTime &time) const;
    // The values of the error-log section of "acesso.ini".
    QStringList errorLog() const;

    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    testing_support::RecordingScreen screen;
    RecordingServices fakes;
    decision::ConfiguracoesTable settings;
    core::StationState station;
    core::SettingsSnapshot snapshot;
    core::SharedDatabase database;
    decision::DecisionState state;
    decision::Services services;
    decision::AccessDecision decision;
};

} // namespace decision_tests
