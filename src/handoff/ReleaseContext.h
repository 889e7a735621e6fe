#pragma once

#include <QString>
#include <array>

namespace handoff {

// The state of the access in progress that the releases read and write, owned by the
// decision and the main window.
class ReleaseContext
{
public:
    using DisplayLines = std::array<QString, 2>;    // MensagemCatraca
    using SystemTechLines = std::array<QString, 4>; // MensagemSystemTech

    virtual ~ReleaseContext() = default;

    // CodigoPessoaAtual: the person code of the access ("LIVRE", "AVULSO" for releases
    // without a person).
    virtual QString codigoPessoaAtual() const = 0;
    virtual void setCodigoPessoaAtual(const QString &code) = 0;

    virtual DisplayLines mensagemCatraca() const = 0;
    virtual void setMensagemCatraca(const DisplayLines &lines) = 0;
    virtual SystemTechLines mensagemSystemTech() const = 0;
    virtual void setMensagemSystemTech(const SystemTechLines &lines) = 0;

    // LiberacaoBio: the release came from a fingerprint, a face, the toolbar or a remote
    // release rather than from the card program.
    virtual bool liberacaoBio() const = 0;
    virtual void setLiberacaoBio(bool on) = 0;

    // Empties txtSenha and hides its six asterisks.
    virtual void clearPinBox() = 0;
    // Gives the keyboard focus back to txtSenha.
    virtual void focusPinBox() = 0;
    // PulsoON, the release-pulse indicator.
    virtual void setPulseIndicator(bool shown) = 0;
};

} // namespace handoff
