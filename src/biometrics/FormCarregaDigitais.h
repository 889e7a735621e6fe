#pragma once

#include "biometrics/DataCenter.h"
#include "biometrics/TemplateBuffers.h"

#include <QDialog>
#include <QTimer>

class QLabel;

namespace widgets {
class HzxYProgressBar;
}

namespace biometrics {

// The small window that loads the other units' members and trainers from the data centre into
// BufferDigitaisIntegracao, with its progress, once per run; it closes itself when done.
class FormCarregaDigitais : public QDialog
{
    Q_OBJECT
public:
    static constexpr int Timer1Ms = 300;

    FormCarregaDigitais(DataCenter &dataCenter, BufferDigitaisIntegracao &buffer, QWidget *parent = nullptr);

    // The first tick switches Timer1 off and loads.
    void Timer1_Timer();
    // Members, then trainers unless switched off; then the window closes.
    void CarregaDigitaisOutrasUnidades();
    // Some of the loading failed for want of the data centre's answer: what it holds may be
    // missing from the buffer.
    bool incompleto() const { return m_incompleto; }

    QLabel *lblInfoExtra() const { return m_lblInfoExtra; }
    widgets::HzxYProgressBar *progressBar() const { return m_progressBar; }
    QTimer &timer1() { return m_timer1; }

signals:
    // Entries were added and the bar moved on.
    void progressed();

private:
    void carrega(DataCenter::Kind kind, bool comSenha, const QString &texto);
    QString conectando() const;

    DataCenter &m_dataCenter;
    BufferDigitaisIntegracao &m_buffer;
    QLabel *m_lblInfoExtra = nullptr;
    widgets::HzxYProgressBar *m_progressBar = nullptr;
    QTimer m_timer1;
    bool m_incompleto = false;
};

} // namespace biometrics
