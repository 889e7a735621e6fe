#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace biometrics {

// The reading the main window keeps for the whole run, shared by the PC's sensor and the
// terminals' images.
class EngineState : public QObject
{
    Q_OBJECT
public:
    static inline const QString NaoIdentificado = QStringLiteral("NAOID");

    engine::FingerImage ImagemAtual; // with its width, height and resolution
    QByteArray TemplateAtual;        // exactly TamanhoTemplate() bytes; empty after a failed extraction
    bool LeitorLigado = false;
    QString SENSOR_DE_CADASTRO;

    int TamanhoTemplate() const { return int(TemplateAtual.size()); }

    // A terminal's image is being identified: set by the push server before it loads the
    // image into the control, cleared by the image event when the image's attempt ends.
    bool ImagemControlIDPendente = false;
    QString RetornoIdentificacaoImagem() const { return m_retorno; }
    void setRetornoIdentificacaoImagem(const QString &retorno) { m_retorno = retorno; }

    // An identification ended with result ("ACHEI" when another unit's member was handled).
    void identificationEnded(const QString &result) { emit identified(m_retorno, result); }

signals:
    void identified(const QString &retornoIdentificacaoImagem, const QString &result);

private:
    QString m_retorno;
};

} // namespace biometrics
