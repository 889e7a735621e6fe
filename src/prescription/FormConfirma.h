#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

namespace prescription {

class PrintConfirmation;

// The workout print confirmation: a countdown that a finger on the sensor or a click on the
// big digit confirms. Each showing uses a fresh form; Timer1 runs from its creation.
class FormConfirma : public QDialog
{
    Q_OBJECT
public:
    FormConfirma(PrintConfirmation &confirmation, QWidget *owner = nullptr);

    // While set, the countdown ignores a confirmation and always runs to zero.
    bool NAO_CONFIRMAR_COM_DEDO = false;

    QLabel &LblQuantos() { return *m_lblQuantos; }
    QLabel &Label1() { return *m_label1; }
    QLabel &LblTempo() { return *m_lblTempo; }
    QTimer &Timer1() { return m_timer1; }

    // Every second: a confirmation closes the form; otherwise the digit goes down by one and
    // the form closes at zero.
    void Timer1_Timer();
    // A click on the countdown confirms the print.
    void LblTempo_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void unload();

    PrintConfirmation &m_confirmation;
    QLabel *m_lblQuantos = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_lblTempo = nullptr;
    QTimer m_timer1;
};

} // namespace prescription
