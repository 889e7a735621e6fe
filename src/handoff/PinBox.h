#pragma once

#include "handoff/ReleaseTarget.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;

namespace core {
class AccessTurn;
class Screen;
} // namespace core

namespace handoff {

// What became of an identification handed over.
struct HandOffOutcome
{
    // The release dispatch ran while it was decided and released where it came from: the
    // device that read it or, for the station's own readers and mailboxes, the station.
    bool released = false;
};

// txtSenha, the one door to the access decision. Every source of an identification hands it
// over here with itself as the source, as the box's Enter (handOver) or, for the few sources
// that skip the box's own handling, straight to the decision (decideDirect); the box shows the
// text while it is decided, and the call answers the outcome. Typed keys get the asterisks,
// the automatic Enter on the sixth character and, in card-as-keyboard mode, the card look-up.
class PinBox : public QObject
{
    Q_OBJECT
public:
    static constexpr int Capacity = 6;
    static constexpr int CardCapacity = 20; // card-as-keyboard mode
    static constexpr int EnterKey = 13;

    struct Controls
    {
        QLineEdit *txtSenha;
        QList<QLabel *> picAsterisco; // six
        QLabel *lblLeitor;
    };

    // testaAcesso runs the decision on what the box holds.
    PinBox(const Controls &controls, core::Screen &screen, std::function<void()> testaAcesso,
           QObject *parent = nullptr);

    // Start-up values: card-as-keyboard mode, the automatic Enter and the clearing period
    // (configurações.Tempoemsegundosparaapagarnumeros; 0 or less turns the clearing off).
    void configure(bool cardAsKeyboard, bool enterAutomatico, int clearSeconds);
    bool cardAsKeyboard() const;

    // The hand-off: the box's text replaced, then Enter raised. When this returns the decision
    // has run to its end. source: the device that read the identification; none for the
    // station's own readers and mailboxes. During another decision the identification is
    // refused and logged, the box untouched: a device answers at itself what it reads
    // meanwhile, and the sources without one (the PC's sensor, the face program) wait until
    // the decision has ended before they hand over, as a PIN typed meanwhile waits.
    // whenReleased runs once, as soon as the release of this identification has reached its
    // source's turnstile (the answer of a source that answers only its own identifications).
    HandOffOutcome handOver(const QString &codigoIdentificacao, const ReleaseTarget *source = nullptr,
                            std::function<void()> whenReleased = {});
    // For sources that skip the box's own Enter handling.
    HandOffOutcome decideDirect(const QString &codigoIdentificacao, const ReleaseTarget *source = nullptr);
    // The release dispatch's report of a release: every hand-off under way learns its outcome.
    void noteRelease(const QList<const ReleaseTarget *> &released);
    // The station's access turn, whose queue the sources without a device of their own wait in.
    void setTurn(core::AccessTurn *turn) { m_turn = turn; }
    core::AccessTurn *turn() const { return m_turn; }
    // handOff runs now when the turn is free, else waits in the turn's queue and runs in its
    // turn, in the order it came. Without a turn it runs now.
    void inTurn(std::function<void()> handOff);
    // Whether an access is under way (a decision, or a release waiting for its turnstile): a
    // device refuses at itself what it reads meanwhile.
    bool deciding() const { return m_deciding && m_deciding(); }
    void setDecidingQuery(std::function<bool()> deciding) { m_deciding = std::move(deciding); }

    // A key typed into the box: Enter hands the identification to the decision.
    void txtSenha_KeyPress(int keyCode);
    // After a key: the asterisks follow the box, a full box under automatic Enter decides.
    void txtSenha_KeyUp();
    // The box's text changed: the reader's mirror shows it masked.
    void txtSenha_Change();
    // The clearing of a PIN left unfinished.
    void TimerClear_Timer();

    // A key typed elsewhere that belongs to the box, handled as if typed into it.
    void typeKey(int keyCode, const QString &text);

    // Restarts the clearing period, as every key does (keypads call it too).
    void restartClearTimer();
    void showAsterisks(int count);
    QTimer &timerClear() { return m_timerClear; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct OpenHandOff
    {
        const ReleaseTarget *source;
        HandOffOutcome outcome;
        std::function<void()> whenReleased;
    };
    template<typename Decide>
    HandOffOutcome handOff(const QString &codigoIdentificacao, const ReleaseTarget *source,
                           std::function<void()> whenReleased, Decide &&decide);
    void enterInCardMode();
    void lookUpCard(const QString &card);

    Controls m_controls;
    core::Screen &m_screen;
    std::function<void()> m_testaAcesso;
    std::function<bool()> m_deciding;
    core::AccessTurn *m_turn = nullptr;
    bool m_cardAsKeyboard = false;
    bool m_enterAutomatico = true;
    bool m_apagaNumerosAtivo = false;
    QTimer m_timerClear;
    QList<OpenHandOff *> m_openHandOffs; // the innermost last: a hand-off can arrive while one waits
};

// A card value as the box reads it: its last 10 characters as a whole number, without
// leading zeros. Empty when they are not a number.
QString cardNumber(const QString &typed);

} // namespace handoff
