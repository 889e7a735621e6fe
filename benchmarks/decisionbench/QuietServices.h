#pragma once

#include "core/Screen.h"
#include "decision/Services.h"

namespace decisionbench {

// The main window as the decision sees it: the PIN box and the last big message, nothing drawn.
class QuietScreen : public core::Screen
{
public:
    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                        bool keepPin = false) override;
    QString mensagem() const override { return m_message; }
    void hideMensagem() override {}
    void setHoraMensagem(int) override {}
    void setLabel(Label, const QString &) override {}
    QString label(Label) const override { return {}; }
    QString pin() const override { return m_pin; }
    void setPin(const QString &text) override { m_pin = text; }
    bool logBoxesVisible() const override { return false; }
    void addLogLine(int, const QString &) override {}

private:
    QString m_message;
    QString m_pin;
};

// The subsystems around the decision, answering at once: the member window closes as soon as
// it opens and the devices only note that they were released.
class QuietServices : public decision::ReleaseDispatch,
                      public decision::HistoryWriter,
                      public decision::RealTimeLog,
                      public decision::MemberWindow,
                      public decision::DenialDisplay,
                      public decision::WorkoutCheck,
                      public decision::OtherUnits,
                      public decision::StationPanels
{
public:
    void LiberaAcesso(const QString &, bool) override { ++m_releases; }
    void GravaHistorico(const QString &, const QString &, const QString &, const QString &) override {}
    void EnviaLog(const QString &) override {}
    void verificaAvisos(decision::TableRow &, const QString &) override {}
    void verificaAvisosVisitante(decision::TableRow &, const QString &) override {}
    void verificaAcessoManual() override {}
    void fillPassport(const decision::PassportWindowText &) override {}
    void showModal() override {}
    void AvisoAcessoNegado(const QString &) override {}
    void VerificarPrescricoes(qint64) override {}
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &, qint64, const QString &) override { return true; }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return true; }
    QString NomeUnidade() const override { return {}; }
    void setBordaVisible(bool) override {}
    void clearPartnerStatus() override {}
    void hidePartnerPictures() override {}
    bool segundoBancoAberto() const override { return false; }

    // How many times the devices were released so far.
    int releases() const { return m_releases; }

private:
    int m_releases = 0;
};

} // namespace decisionbench
