#pragma once

#include "handoff/PolledRequests.h"
#include "handoff/RawInputLog.h"

#include <QList>
#include <QString>

namespace core {
class Screen;
}

namespace handoff {

class PinBox;

// CaixaCartaoRetorno, the registry mailboxes of the companion card program, polled by
// TimerRegistro. The program leaves a card or registration number, or a reader frame holding
// "+REON+00+0]", in "CARTAO"; the person found is handed over and the program is answered in
// "RETORNO": "S" as soon as that card's release reached the turnstile, "N" once its decision
// ended without one. Only the card's own access answers it. A card found takes its place in the
// station's access turn at once, behind what waits there already; "CARTAO" is emptied then (only
// while it still holds that card, so a card the program left meanwhile is kept for the next
// tick) and the card is decided in its turn once that is in the registry file. A card that
// cannot be emptied from "CARTAO" (the registry file cannot be written) is taken once.
class CardProgramMailbox
{
public:
    static inline const QString CardSubkey = QStringLiteral("CARTAO\\CARTAO");
    static inline const QString CardValue = QStringLiteral("CARTAO");
    static inline const QString AnswerSubkey = QStringLiteral("RETORNO\\RETORNO");
    static inline const QString AnswerValue = QStringLiteral("RETORNO");
    static inline const QString FrameMarker = QStringLiteral("+REON+00+0]");
    static inline const QString LogSection = RawInputLog::Section;

    // logHenryFile: ArquivoLogHenry, the run's raw-input log in the program folder.
    CardProgramMailbox(PinBox &pinBox, core::Screen &screen, QString logHenryFile);

    // The poll of the card program's mailbox: a card left there is looked up and handed over.
    void TimerRegistro_Timer();

    // The CodigoPessoa of the member, staff user, personal trainer or outsourced worker whose
    // controle is number, in that order; "" when nobody has it. Throws core::DatabaseError.
    static QString findByNumber(const QString &number);

    // The number of a reader frame: the five characters after the marker, without the
    // trailing characters that are not digits, cut before a "]".
    static QString frameNumber(const QString &text);
    // Digits as a whole number, without leading zeros, however long they are.
    static QString wholeNumber(const QString &digits);

    // How a person is looked for, in order; the first row found is handed over.
    struct PersonLookup
    {
        QString sql;        // one bound value: the number
        QString letter;     // "" : the first letter of the row's Tipo
        bool byPin = false; // the number as a six-digit PIN
    };

private:
    void decideCard(const QString &text);
    void takeFrame(const QString &text);
    void takeNumber(const QString &number);
    void decide(const QList<PersonLookup> &lookups, const QString &number, const QString &shownNumber);
    void answerLetIn();
    void answer(const QString &text);
    void setStatus(const QString &text);

    PinBox &m_pinBox;
    core::Screen &m_screen;
    RawInputLog m_logHenry;
    PolledRequests m_requests;
};

// The CodigoPessoa of the member, staff user, personal trainer or outsourced worker whose card
// (controle) is card, looked for in that order; "" when nobody has it. Throws
// core::DatabaseError.
QString findPersonByCard(const QString &card);

} // namespace handoff
