#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace turnstiles::tecnibra {

// The controller's lines: ASCII fields separated by ";", each line ended by a single CR.

// LinhaTecnibra, the release line.
inline const QString LinhaTecnibra = QStringLiteral("01;02;I;05;     ACESSO     ;    LIBERADO    ;");
// The two-line messages: an expired enrolment and a card found nowhere.
inline const QString MatriculaVencida = QStringLiteral("01;03;03; MATRICULA   ; VENCIDA ;");
inline const QString CartaoNaoLocalizado = QStringLiteral("01;03;03; CARTAO NAO  ;LOCALIZA ;");

// Text arrived and not yet a line is kept up to this size; past it, it is dropped.
constexpr qsizetype LongestBuffer = 1024;

// A line as it goes out: its text followed by CR.
QByteArray lineBytes(const QString &line);
// The clock line: "01;01;dd;mm;yy;hh:mm:ss;ww;", ww 01 for Sunday to 07 for Saturday.
QString clockLine(const QDateTime &moment);
// The deny line, each display line left-aligned and fitted to 16 characters.
QString denyLine(const QString &line1, const QString &line2);

// BufferTecnibra: what arrived, normalised, until it holds a line.
class LineBuffer
{
public:
    struct Taken
    {
        QStringList lines; // in the order they came
        QString dropped;   // the text dropped on overflow
    };

    // Appends what arrived (as Latin-1 text), normalised: a line is the text kept so far once it
    // holds an "I" and a ";", taken only at a CR or LF, so that a line split anywhere is taken
    // whole and every line of one arrival on its own.
    Taken add(const QByteArray &arrived);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// What a line names.
struct Reading
{
    enum class Kind { Card, TooShort, NoCard };
    Kind kind = Kind::NoCard;
    QString card; // the digits before the first field "I" that follows digits
};
Reading readLine(const QString &line);

// The local look-up key: the card's last six digits without leading zeros.
QString localKey(const QString &card);
// The other units' key: all the card's digits as a number; none when it does not fit 64 bits.
std::optional<qint64> remoteKey(const QString &card);

} // namespace turnstiles::tecnibra
