/*
 * Polls the registry value the card program writes and queues each card it finds in the PinBox's
 * access turn. Once the value has been taken out of the mailbox, the card is decided: a reader
 * frame has its number cut out by frameNumber and is looked up by PIN first, a plain digit string
 * is looked up by card, and anything else gets an empty answer. decide runs the lookup lists
 * through findPerson, hands the person found to the PinBox, and writes "N" unless that hand-over
 * released. "S" is written later, by the release callback.
 */
#include "handoff/CardProgramMailbox.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingsArea.h"
#include "core/TextHelpers.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"

#include <QSqlQuery>

namespace handoff {

namespace {

const QString MailboxTickName = QStringLiteral("TimerRegistro_Timer");

const CardProgramMailbox::PersonLookup StaffByCard{
    QStringLiteral("SELECT \"código\" FROM \"Usuário\" WHERE controle = ? LIMIT 1"), QStringLiteral("U")};
const CardProgramMailbox::PersonLookup TrainerByCard{
    QStringLiteral("SELECT codigo FROM personal WHERE controle = ? LIMIT 1"), QStringLiteral("P")};
const CardProgramMailbox::PersonLookup WorkerByCard{
    QStringLiteral("SELECT chave FROM Terceirizados WHERE controle = ? LIMIT 1"), QStringLiteral("T")};

// A frame is looked for by PIN first and never among the members by card.
const QList<CardProgramMailbox::PersonLookup> FrameLookups = {
    {QStringLiteral("SELECT Tipo, \"código\" FROM acesso WHERE senha = ? LIMIT 1"), {}, true},
    StaffByCard,
    TrainerByCard,
    WorkerByCard};
// A plain number is looked for among the members by card first and never by PIN.
const QList<CardProgramMailbox::PersonLookup> NumberLookups = {
    {QStringLiteral("SELECT Codigo FROM alunos WHERE controle = ? LIMIT 1"), QStringLiteral("A")},
    StaffByCard,
    TrainerByCard,
    WorkerByCard};

QString fiveDigits(const QVariant &code)
{
    // Code 42 gives "00042"; a longer code is kept whole, and a value that is not a number gives
    // "00000".
    return QStringLiteral("%1").arg(code.toLongLong(), 5, 10, QLatin1Char('0'));
}

// The CodigoPessoa of the first person found; "" when nobody is.
QString findPerson(const QList<CardProgramMailbox::PersonLookup> &lookups, const QString &number)
{
    for (const CardProgramMailbox::PersonLookup &lookup : lookups) {
        // Only the PIN lookup pads the number, so "123" is bound there as "000123".
        QSqlQuery row =
            core::runQuery(lookup.sql, {lookup.byPin ? number.rightJustified(6, QLatin1Char('0')) : number});
        // No row here, so the next lookup is tried; database errors are not caught here.
        if (!row.next())
            continue;
        // A row with Tipo "bx" and code 7 gives "B00007".
        if (lookup.letter.isEmpty())
            return row.value(0).toString().left(1).toUpper() + fiveDigits(row.value(1));
        // A staff user with code 12 gives "U00012".
        return lookup.letter + fiveDigits(row.value(0));
    }
    return {};
}

} // namespace

QString findPersonByCard(const QString &card)
{
    return findPerson(NumberLookups, card);
}

CardProgramMailbox::CardProgramMailbox(PinBox &pinBox, core::Screen &screen, QString logHenryFile)
    : m_pinBox(pinBox)
    , m_screen(screen)
    , m_logHenry(std::move(logHenryFile))
    , m_requests(m_pinBox.turn())
{
}

void CardProgramMailbox::TimerRegistro_Timer()
{
    // A card being taken reads emptied: a tick finds only a card the program left after it.
    const QString text = core::LeRegistro(CardSubkey, CardValue);
    // An empty value means nothing new was left.
    if (text.isEmpty())
        return;
    // A frame's number is looked for as a PIN: it shows and is logged masked.
    const QString shown = text.contains(FrameMarker) ? maskDigits(text) : text;
    // Both the status line and the raw-input log get the masked form, so a frame's PIN is never
    // shown or logged in clear.
    setStatus(core::Clock::dateTimeText() + QStringLiteral(" recebido ") + shown.toUpper() + QStringLiteral("..."));
    m_logHenry.write(shown);
    // The first callback empties the value only while it still holds this text; the second decides
    // the card only when that take succeeded.
    m_requests.found(
        [text](core::TakingListener &listener, std::function<void(bool)> taken) {
            core::takeRegistryValue(CardSubkey, CardValue, text, {}, listener, std::move(taken));
        },
        [this, text](bool taken) {
            if (taken)
                decideCard(text);
        });
}

// The card's turn, once it is taken from the mailbox.
void CardProgramMailbox::decideCard(const QString &text)
{
    // Frames are checked first, so a frame's digits are never read as a plain number.
    if (text.contains(FrameMarker))
        takeFrame(text);
    else if (core::isDigitsOnly(text.trimmed()))
        takeNumber(wholeNumber(text.trimmed()));
    else
        answer({});
}

QString CardProgramMailbox::frameNumber(const QString &text)
{
    const QString &marker = FrameMarker;
    // "123]x" after the marker loses its trailing "x" and "]" to give "123"; "12]34" ends in a
    // digit, so the bracket cut below gives "12".
    QString number = text.mid(text.indexOf(marker) + marker.size(), 5);
    while (number.size() > 1 && !number.back().isDigit())
        number.chop(1);
    const qsizetype bracket = number.indexOf(QLatin1Char(']'));
    return bracket >= 0 ? number.left(bracket) : number;
}

QString CardProgramMailbox::wholeNumber(const QString &digits)
{
    qsizetype first = 0;
    // "00450" gives "450", and "0000" gives "0", because the last character is always kept.
    while (first + 1 < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

void CardProgramMailbox::takeFrame(const QString &text)
{
    const QString number = frameNumber(text);
    // A frame number that is not all digits is answered "N" without any lookup.
    if (!core::isDigitsOnly(number)) {
        setStatus(QStringLiteral("senha = ") + maskDigits(number));
        answer(QStringLiteral("N"));
        return;
    }
    const QString shownNumber = maskDigits(wholeNumber(number));
    setStatus(QStringLiteral("Cartão = ") + shownNumber + QStringLiteral(" - ") + core::Clock::dateTimeText());
    // The card lookups get "123"; the PIN lookup pads it back to "000123".
    decide(FrameLookups, wholeNumber(number), shownNumber);
}

void CardProgramMailbox::takeNumber(const QString &number)
{
    setStatus(QStringLiteral("Matrícula 7x = ") + number + QStringLiteral(" - ") + core::Clock::dateTimeText());
    decide(NumberLookups, number, number);
}

QString CardProgramMailbox::findByNumber(const QString &number)
{
    return findPerson(NumberLookups, number);
}

void CardProgramMailbox::decide(const QList<PersonLookup> &lookups, const QString &number, const QString &shownNumber)
{
    HandOffOutcome outcome;
    // When nobody is found or a query throws, outcome keeps its default, and the "N" below depends
    // on released alone.
    core::trapErrors(MailboxTickName, [&] {
        const QString codigoPessoa = findPerson(lookups, number);
        if (codigoPessoa.isEmpty())
            m_screen.MostraMensagem(QStringLiteral("CARTÃO ") + shownNumber + QStringLiteral(" NÃO ENCONTRADO."));
        else
            outcome = m_pinBox.handOver(codigoPessoa, nullptr, [this] { answerLetIn(); });
    });
    if (!outcome.released)
        answer(QStringLiteral("N"));
}

// As soon as the card's release reached the turnstile.
void CardProgramMailbox::answerLetIn()
{
    answer(QStringLiteral("S"));
    setStatus(core::Clock::dateTimeText() + QStringLiteral(" Comando via registro RETORNO.S"));
}

void CardProgramMailbox::answer(const QString &text)
{
    // Each answer overwrites the previous one in the current user's registry.
    core::GravaRegistro(core::RegistryCurrentUser, AnswerSubkey, AnswerValue, text);
}

void CardProgramMailbox::setStatus(const QString &text)
{
    m_screen.setLabel(core::Screen::Label::InfoExtra, text);
}

} // namespace handoff
