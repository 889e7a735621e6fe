/*
 * Stands in for the main window and the services around the decision, so a decision runs without
 * drawing anything or driving devices. QuietScreen keeps only the PIN typed in and the last big
 * message, which DecisionBench reads back after each decision. QuietServices counts releases, and
 * DecisionBench compares that count before and after a decision to tell a release from a denial.
 * Every other call returns at once with a fixed answer, except the two partner stay loads, which
 * go through a PartnerStay each.
 */
#pragma once

#include "checkin/PartnerPass.h"
#include "core/Screen.h"
#include "decision/Services.h"

namespace decisionbench {

// The main window as the decision sees it: the PIN box and the last big message, nothing drawn.
class QuietScreen : public core::Screen
{
public:
    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                        bool keepPin = false) override;
    // Returns what the last MostraMensagem left, which becomes the outcome's message.
    QString mensagem() const override { return m_message; }
    void hideMensagem() override {}
    void setHoraMensagem(int) override {}
    void setLabel(Label, const QString &) override {}
    QString label(Label) const override { return {}; }
    // The PIN passes through unchanged until MostraMensagem clears it.
    QString pin() const override { return m_pin; }
    void setPin(const QString &text) override { m_pin = text; }
    void holdPin(bool) override {}
    bool logBoxesVisible() const override { return false; }
    void addLogLine(int, const QString &) override {}

private:
    QString m_message;
    QString m_pin;
};

// The subsystems around the decision, answering at once: the member window closes as soon as
// it opens, the devices only note that they were released, and a partner asked online
// refuses (the stays are read as the partners read them).
class QuietServices : public decision::AccessRelease,
                      public decision::HistoryWriter,
                      public decision::RealTimeLog,
                      public decision::MemberWindow,
                      public decision::DenialDisplay,
                      public decision::OtherUnits,
                      public decision::StationPanels,
                      public decision::CheckinPartners
{
public:
    // Each call counts as one release and reports success, so releases() can tell whether a
    // decision released.
    bool LiberaAcesso(const QString &, bool) override
    {
        ++m_releases;
        return true;
    }
    void GravaHistorico(const QString &, const QString &, const QString &, const QString &) override {}
    qint64 keep(const QString &, const QString &, const QString &, const QString &, const QDateTime &) override
    {
        // Returns 0 as the kept entry; writeKept and dropKept ignore whatever they are given.
        return 0;
    }
    void writeKept(qint64) override {}
    void dropKept(qint64) override {}
    void EnviaLog(const QString &) override {}
    void verificaAvisos(decision::TableRow &, const QString &) override {}
    void verificaAvisosVisitante(decision::TableRow &, const QString &) override {}
    void verificaAcessoManual() override {}
    void fillPassport(const decision::PassportWindowText &) override {}
    void showModal() override {}
    void AvisoAcessoNegado(const QString &) override {}
    // No other unit ever knows the password, so that lookup always ends with no member.
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &, qint64, const QString &) override { return true; }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return true; }
    QString NomeUnidade() const override { return {}; }
    void setBordaVisible(bool) override {}
    void clearPartnerStatus() override {}
    void hidePartnerPictures() override {}
    bool segundoBancoAberto() const override { return false; }
    // Both online partner checks always refuse.
    bool ValidaCheckinGympass(qint64, const QString &) override { return false; }
    bool ValidaCheckinTotalPass(qint64, const QString &) override { return false; }
    // The only calls here that do real work; each returns whatever its PartnerStay's load returns.
    bool CarregaTempoGymPass() override { return m_gympassStay.load(); }
    bool CarregaTempoTotalPass() override { return m_totalPassStay.load(); }
    void setPartnerStatus(decision::CheckinPartner, const QString &) override {}
    // There are never kept check-ins for today, and writing them always succeeds.
    QList<decision::KeptCheckin> keptCheckinsOfToday(qint64) override { return {}; }
    bool writeKeptCheckins() override { return true; }

    // How many times the devices were released so far.
    int releases() const { return m_releases; }

private:
    int m_releases = 0;
    checkin::PartnerStay m_gympassStay{QStringLiteral("TempoMinutosGymPass")};
    checkin::PartnerStay m_totalPassStay{QStringLiteral("TempoMinutosTotalPass")};
};

} // namespace decisionbench
