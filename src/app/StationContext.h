/*
 * Declares the release context the station hands to the releases: it holds references to the
 * decision state and the main window, which must outlive it, plus its own SystemTech lines and a
 * biometric-release flag that start empty and false.
 */
#pragma once

#include "handoff/ReleaseContext.h"

namespace core {
class MainWindow;
}
namespace decision {
struct DecisionState;
}

// The access in progress as the releases see it: the decision's state and the main window.
class StationContext : public handoff::ReleaseContext
{
public:
    StationContext(decision::DecisionState &state, core::MainWindow &window);

    QString codigoPessoaAtual() const override;
    void setCodigoPessoaAtual(const QString &code) override;
    DisplayLines mensagemCatraca() const override;
    void setMensagemCatraca(const DisplayLines &lines) override;
    SystemTechLines mensagemSystemTech() const override;
    void setMensagemSystemTech(const SystemTechLines &lines) override { m_systemTech = lines; }
    bool liberacaoBio() const override;
    void setLiberacaoBio(bool on) override;
    void clearPinBox() override;
    void focusPinBox() override;
    void setPulseIndicator(bool shown) override;

private:
    // Not owned; every read and write of the code and the turnstile message goes straight to the
    // shared decision state.
    decision::DecisionState &m_state;
    core::MainWindow &m_window;
    SystemTechLines m_systemTech;
    bool m_liberacaoBio = false;
};
