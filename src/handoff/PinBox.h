#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;

namespace core {
class Screen;
}

namespace handoff {

// txtSenha, the one door to the access decision. Every source of an identification writes
// it into the box and raises Enter (handOver) or, for the few sources that skip the box's
// own handling, calls the decision directly (decideDirect). Typed keys get the asterisks,
// the automatic Enter on the sixth character and, in card-as-keyboard mode, the card look-up.
class PinBox : public QObject
{
    Q_OBJECT
public:
    static constexpr int Capacity = 6;
    static constexpr int CardCapacity = 20;  // card-as-keyboard mode
    static constexpr int EnterKey = 13;

    struct Controls
    {
        QLineEdit *txtSenha;
        QList<QLabel *> picAsterisco;  // six
        QLabel *lblLeitor;
    };

    // testaAcesso runs the decision on what the box holds.
    PinBox(const Controls &controls, core::Screen &screen, std::function<void()> testaAcesso,
           QObject *parent = nullptr);

    // Start-up values: card-as-keyboard mode, the automatic Enter and the clearing period
    // (configurações.Tempoemsegundosparaapagarnumeros; 0 or less turns the clearing off).
    void configure(bool cardAsKeyboard, bool enterAutomatico, int clearSeconds);
    bool cardAsKeyboard() const;

    // The hand-off protocol: replace the box's text, then raise Enter. When this returns the
    // decision has run to its end; the source then reads its released flag.
    void handOver(const QString &codigoIdentificacao);
    // For sources that write the box and call the decision themselves.
    void decideDirect(const QString &codigoIdentificacao);

    void txtSenha_KeyPress(int keyCode);
    void txtSenha_KeyUp();
    void txtSenha_Change();
    void TimerClear_Timer();

    // Restarts the clearing period, as every key does (keypads call it too).
    void restartClearTimer();
    void showAsterisks(int count);
    QTimer &timerClear() { return m_timerClear; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterInCardMode();
    void lookUpCard(const QString &card);

    Controls m_controls;
    core::Screen &m_screen;
    std::function<void()> m_testaAcesso;
    bool m_cardAsKeyboard = false;
    bool m_enterAutomatico = true;
    bool m_apagaNumerosAtivo = false;
    QTimer m_timerClear;
};

// A card value as the box reads it: its last 10 characters as a whole number, without
// leading zeros. Empty when they are not a number.
QString cardNumber(const QString &typed);

} // namespace handoff
