/*
 * Runs the PIN box txtSenha. The event filter feeds key presses and releases to txtSenha_KeyPress
 * and txtSenha_KeyUp, which show asterisks, press Enter automatically at capacity and start the
 * decision through m_testaAcesso. In card mode, Enter instead looks up the typed card number as a
 * member or user. Other sources pass an identification through handOver or decideDirect. These
 * write it into the box, run the decision before returning, and return whatever noteRelease
 * recorded while it ran. TimerClear empties the box after idle time, but never during a decision.
 */
#include "handoff/PinBox.h"

#include "core/AccessTurn.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <algorithm>

namespace handoff {

namespace {

// A source's identification stands whole in the box while it is decided, even when it is
// longer than typing fits (a person code of six digits or more); then the box takes its
// capacity back.
class WrittenWhole
{
public:
    WrittenWhole(QLineEdit &box, const QString &text) : m_box(box), m_capacity(box.maxLength())
    {
        // setText would cut the text at the maximum length, so the maximum is raised first. When
        // the destructor lowers it again, QLineEdit trims a longer text.
        m_box.setMaxLength(std::max(m_capacity, int(text.size())));
        m_box.setText(text);
    }
    ~WrittenWhole() { m_box.setMaxLength(m_capacity); }
    WrittenWhole(const WrittenWhole &) = delete;
    WrittenWhole &operator=(const WrittenWhole &) = delete;

private:
    QLineEdit &m_box;
    int m_capacity;
};

QString personCode(const QString &letter, qint64 code)
{
    // The letter "A" and code 42 give "A00042". The width is only a minimum, so 123456 gives
    // "A123456".
    return letter + QStringLiteral("%1").arg(code, 5, 10, QLatin1Char('0'));
}

} // namespace

QString cardNumber(const QString &typed)
{
    // Keeps the last ten characters when they are all digits and drops leading zeros, so
    // "0012345678" gives "12345678" and "12AB" gives "".
    const QString last10 = typed.right(10);
    if (!core::isDigitsOnly(last10))
        return {};
    return QString::number(last10.toLongLong());
}

PinBox::PinBox(const Controls &controls, core::Screen &screen, std::function<void()> testaAcesso, QObject *parent)
    : QObject(parent)
    , m_controls(controls)
    , m_screen(screen)
    , m_testaAcesso(std::move(testaAcesso))
{
    m_controls.txtSenha->setMaxLength(Capacity);
    // The filter routes Enter and key releases through the handlers below.
    m_controls.txtSenha->installEventFilter(this);
    connect(m_controls.txtSenha, &QLineEdit::textChanged, this, &PinBox::txtSenha_Change);
    m_timerClear.setObjectName(QStringLiteral("TimerClear"));
    connect(&m_timerClear, &QTimer::timeout, this, &PinBox::TimerClear_Timer);
}

void PinBox::configure(bool cardAsKeyboard, bool enterAutomatico, int clearSeconds)
{
    m_cardAsKeyboard = cardAsKeyboard;
    m_controls.txtSenha->setMaxLength(cardAsKeyboard ? CardCapacity : Capacity);
    m_enterAutomatico = enterAutomatico;
    m_apagaNumerosAtivo = clearSeconds > 0;
    m_timerClear.stop();
    if (m_apagaNumerosAtivo) {
        // clearSeconds is in seconds; 0 or less turns the clearing off.
        m_timerClear.setInterval(clearSeconds * 1000);
        m_timerClear.start();
    }
}

bool PinBox::cardAsKeyboard() const
{
    return m_cardAsKeyboard;
}

template<typename Decide>
HandOffOutcome PinBox::handOff(const QString &codigoIdentificacao, const ReleaseTarget *source,
                               std::function<void()> whenReleased, Decide &&decide)
{
    // A source handing over waits for the outcome now: it cannot wait for the running decision.
    if (deciding()) {
        core::logError(QStringLiteral("TESTA_ACESSO"),
                       QStringLiteral("Identificação recusada: outra decisão em andamento"));
        return {};
    }
    // The open hand-off lives on this stack frame. It stays listed only while decide runs, so that
    // noteRelease can mark it.
    OpenHandOff open{source, {}, std::move(whenReleased)};
    m_openHandOffs.append(&open);
    // The guard removes the entry on any return, and after WrittenWhole has already restored the
    // box's capacity.
    const auto closed = qScopeGuard([&] { m_openHandOffs.removeOne(&open); });
    const WrittenWhole written(*m_controls.txtSenha, codigoIdentificacao);
    decide();
    return open.outcome;
}

HandOffOutcome PinBox::handOver(const QString &codigoIdentificacao, const ReleaseTarget *source,
                                std::function<void()> whenReleased)
{
    // Pressing Enter takes the same route as the keyboard, card mode included; decideDirect goes
    // straight to the decision.
    return handOff(codigoIdentificacao, source, std::move(whenReleased), [this] { txtSenha_KeyPress(EnterKey); });
}

HandOffOutcome PinBox::decideDirect(const QString &codigoIdentificacao, const ReleaseTarget *source)
{
    return handOff(codigoIdentificacao, source, {}, [this] { m_testaAcesso(); });
}

void PinBox::noteRelease(const QList<const ReleaseTarget *> &released)
{
    for (OpenHandOff *open : std::as_const(m_openHandOffs)) {
        // A hand-off without a source accepts any release. Each hand-off is marked at most once,
        // and its callback runs under trapErrors.
        if (open->outcome.released || (open->source && !released.contains(open->source)))
            continue;
        open->outcome.released = true;
        if (open->whenReleased)
            core::trapErrors(QStringLiteral("TESTA_ACESSO"), open->whenReleased);
    }
}

void PinBox::inTurn(std::function<void()> handOff)
{
    // With a turn object present, the hand-off waits for its turn through enter; without one, it
    // runs now.
    if (m_turn)
        m_turn->enter(std::move(handOff));
    else
        handOff();
}

void PinBox::restartClearTimer()
{
    if (m_apagaNumerosAtivo)
        m_timerClear.start();
}

void PinBox::txtSenha_KeyPress(int keyCode)
{
    core::trapErrors(QStringLiteral("txtSenha_KeyPress"), [&] {
        restartClearTimer();
        // Any key other than Enter restarts the idle timer, hides the message and stops there.
        if (keyCode != EnterKey) {
            m_screen.hideMensagem(); // typing hides the previous outcome
            return;
        }
        if (!cardAsKeyboard()) {
            m_testaAcesso();
            return;
        }
        enterInCardMode();
    });
}

void PinBox::typeKey(int keyCode, const QString &text)
{
    // This mirrors a real key: press, then the character, then release. The release can press
    // Enter automatically when the box becomes full.
    txtSenha_KeyPress(keyCode);
    m_controls.txtSenha->insert(text);
    txtSenha_KeyUp();
}

void PinBox::enterInCardMode()
{
    const QString typed = m_controls.txtSenha->text();
    // Text with anything but digits, such as a typed person code, goes to the normal decision
    // unless it is blank. The box is emptied either way.
    if (!core::isDigitsOnly(typed)) {
        if (!typed.trimmed().isEmpty())
            m_testaAcesso();
        m_controls.txtSenha->clear();
        return;
    }
    const QString card = cardNumber(typed);
    // Emptied first, so a read that fails never leaves a number the next card appends to.
    m_controls.txtSenha->clear();
    lookUpCard(card);
    // The box is emptied again after the lookup, so the person code written for the decision does
    // not stay.
    m_controls.txtSenha->clear();
}

void PinBox::lookUpCard(const QString &card)
{
    // The card number is shown in the box and in the message while it is looked up.
    m_controls.txtSenha->setText(card);
    m_screen.MostraMensagem(QStringLiteral("CARTÃO {") + card + QStringLiteral("} ..."), {}, false, true);

    // Members are searched before staff users, and the first match of each table wins.
    const QVariant member =
        core::queryValue(QStringLiteral("SELECT Codigo FROM alunos WHERE controle = ? LIMIT 1"), {card});
    if (member.isValid() && !member.isNull()) {
        m_controls.txtSenha->setText(personCode(QStringLiteral("A"), member.toLongLong()));
        m_testaAcesso();
        return;
    }
    const QVariant user =
        core::queryValue(QStringLiteral("SELECT \"código\" FROM \"Usuário\" WHERE controle = ? LIMIT 1"), {card});
    if (user.isValid() && !user.isNull()) {
        m_controls.txtSenha->setText(personCode(QStringLiteral("U"), user.toLongLong()));
        m_testaAcesso();
        return;
    }
    m_screen.MostraMensagem(QStringLiteral("CARTÃO {") + card + QStringLiteral("} NÃO ENCONTRADO."));
}

void PinBox::txtSenha_KeyUp()
{
    // Card mode shows no asterisks and never presses Enter automatically.
    if (cardAsKeyboard())
        return;
    core::trapErrors(QStringLiteral("txtSenha_KeyUp"), [&] {
        const QString text = m_controls.txtSenha->text();
        // The asterisks count the trimmed text, but automatic Enter compares the untrimmed length
        // with Capacity.
        showAsterisks(int(text.trimmed().size()));
        if (text.size() == Capacity && m_enterAutomatico)
            txtSenha_KeyPress(EnterKey);
    });
}

void PinBox::showAsterisks(int count)
{
    // Asterisk boxes beyond the count are hidden, so a count of 0 hides them all.
    for (int i = 0; i < m_controls.picAsterisco.size(); ++i)
        m_controls.picAsterisco[i]->setVisible(i < count);
}

void PinBox::txtSenha_Change()
{
    // The reader's mirror never shows a typed number whole.
    if (cardAsKeyboard() && m_controls.lblLeitor)
        m_controls.lblLeitor->setText(core::maskAllButLast(m_controls.txtSenha->text(), 2));
}

void PinBox::TimerClear_Timer()
{
    core::trapErrors(QStringLiteral("TimerClear_Timer"), [&] {
        // What is typed during a decision is the next PIN, begun while this one was decided.
        if (!m_apagaNumerosAtivo || deciding())
            return;
        m_controls.txtSenha->clear();
        showAsterisks(0);
    });
}

bool PinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_controls.txtSenha)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        txtSenha_KeyPress(enter ? EnterKey : key->key());
        // Consuming Enter keeps QLineEdit from handling it too.
        return enter; // Enter is the box's own; other keys type as usual
    }
    // Auto-repeat releases are skipped, so KeyUp runs once for each real release.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        txtSenha_KeyUp();
    return false;
}

} // namespace handoff
