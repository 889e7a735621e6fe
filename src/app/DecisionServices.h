#pragma once

#include "decision/Services.h"

namespace core {
class MainWindow;
}
namespace handoff {
class RealTimeBroadcast;
class ReleaseDispatch;
}

// The decision's calls, answered by the parts of the station that own them.

class ReleaseThroughDispatch : public decision::ReleaseDispatch
{
public:
    explicit ReleaseThroughDispatch(handoff::ReleaseDispatch &dispatch) : m_dispatch(dispatch) {}
    void LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID) override;

private:
    handoff::ReleaseDispatch &m_dispatch;
};

class HistoryTable : public decision::HistoryWriter
{
public:
    void GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                        const QString &usuario) override;
};

class RealTimeChannels : public decision::RealTimeLog
{
public:
    explicit RealTimeChannels(handoff::RealTimeBroadcast &broadcast) : m_broadcast(broadcast) {}
    void EnviaLog(const QString &texto) override;

private:
    handoff::RealTimeBroadcast &m_broadcast;
};

// The main window's panels that the decision shows and hides.
class MainWindowPanels : public decision::StationPanels
{
public:
    explicit MainWindowPanels(core::MainWindow &window) : m_window(window) {}
    void setBordaVisible(bool visible) override;
    void clearPartnerStatus() override;
    void hidePartnerPictures() override;
    bool segundoBancoAberto() const override;

private:
    core::MainWindow &m_window;
};

// No PASSO terminal is connected to this station: denial texts have nowhere to go.
class NoPassoTerminals : public decision::DenialDisplay
{
public:
    void AvisoAcessoNegado(const QString &) override {}
};

// No workout prescription is checked before the turnstile opens.
class NoWorkoutCheck : public decision::WorkoutCheck
{
public:
    void VerificarPrescricoes(qint64) override {}
};

// No other unit's members are loaded.
class NoOtherUnits : public decision::OtherUnits
{
public:
    std::optional<decision::OtherUnitMember> findBySenha(const QString &) const override { return std::nullopt; }
    bool GravaLogIntegracaoAluno(const QString &, qint64, const QString &) override { return false; }
    bool GravaLogIntegracaoPersonal(const QString &, qint64, const QString &) override { return false; }
    QString NomeUnidade() const override { return {}; }
};
