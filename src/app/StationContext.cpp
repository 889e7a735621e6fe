/*
 * Implements the release context over two references it does not own: the decision state holds the
 * person's code and the turnstile message, and the main window takes the PIN box and
 * pulse-indicator calls. The SystemTech lines and the biometric-release flag live only in this
 * object.
 */
#include "app/StationContext.h"

#include "core/window/MainWindow.h"
#include "decision/DecisionState.h"

#include <QLabel>
#include <QLineEdit>

StationContext::StationContext(decision::DecisionState &state, core::MainWindow &window)
    : m_state(state)
    , m_window(window)
{
}

QString StationContext::codigoPessoaAtual() const
{
    return m_state.CodigoPessoaAtual;
}

void StationContext::setCodigoPessoaAtual(const QString &code)
{
    m_state.CodigoPessoaAtual = code;
}

StationContext::DisplayLines StationContext::mensagemCatraca() const
{
    return m_state.MensagemCatraca;
}

void StationContext::setMensagemCatraca(const DisplayLines &lines)
{
    m_state.MensagemCatraca = lines;
}

// Unlike the turnstile message, these lines are kept here and not in the decision state, so they
// last only as long as this context.
StationContext::SystemTechLines StationContext::mensagemSystemTech() const
{
    return m_systemTech;
}

bool StationContext::liberacaoBio() const
{
    return m_liberacaoBio;
}

void StationContext::setLiberacaoBio(bool on)
{
    m_liberacaoBio = on;
}

void StationContext::clearPinBox()
{
    m_window.clearPin();
}

void StationContext::focusPinBox()
{
    m_window.txtSenha()->setFocus();
}

void StationContext::setPulseIndicator(bool shown)
{
    m_window.pulsoON()->setVisible(shown);
}
