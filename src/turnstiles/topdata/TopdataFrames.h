#pragma once

#include "turnstiles/topdata/EasyInner.h"
#include "turnstiles/topdata/RegistroInner.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>

namespace turnstiles {

// No frame of the Inner passes through the station: its library speaks to it. These are the
// values the station works out for the library and reads back from it, as plain functions.

// The time tests of the waiting states: true once `ms` milliseconds have passed since `since`
// (never set counts as long ago). A clock set back also counts as passed, so a wait never
// stretches by the time the clock went back.
bool hasPassed(const QDateTime &since, const QDateTime &now, qint64 ms);

// The value of a text of base-2 digits, most significant first, as decimal text.
QString BinarioParaDecimal(const QString &binario);
// The entry-modes value of the Inner's keyboard, readers and biometric options.
int MontaFormasEntrada(const RegistroInner &inner);

// The 32 characters a release shows: the text cut or filled with blanks, or
// "ACESSO          LIBERADO        " for no text.
QString releaseDisplay(const QString &texto32);
// Two lines of 16, upper-cased and without accents, the first line first.
QString displayLines(const std::array<QString, 2> &lines);

// A card field the Inner read: its first `digits` characters hold the number, from the first
// digit to the next blank; an empty or blank field reads as 0. Anything but digits and blanks
// in them makes it unreadable.
struct CardRead
{
    enum class Kind { Card, Zero, Unreadable };
    Kind kind = Kind::Unreadable;
    QString text;   // the characters read, blanks trimmed
    QString number; // the number without leading zeros, for a card

    // K: the last six digits, the key of the look-ups.
    QString key() const { return number.right(6); }
    // K as a PIN, "000000".
    QString pin() const { return key().rightJustified(6, QLatin1Char('0')); }
};
CardRead readCard(const QByteArray &field, int digits);

// LblLeitor: "Info = " + the number + " {" + the PIN form of K + "}"; a number that turned out
// to be a PIN shows masked.
QString sensorLabel(const CardRead &card, bool masked);
// A ticket collected from the Inner, for the log boxes.
QString ticketLine(const EasyInner::Bilhete &bilhete);

} // namespace turnstiles
