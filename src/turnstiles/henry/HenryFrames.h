#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace turnstiles::henry {

// A frame, both ways: STX, the data part's length (16 bits, low byte first), the data part
// (ASCII text), the check byte (XOR of the two length bytes and every data byte), ETX.
constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
// The longest frame waited for; a longer one is dropped.
constexpr qsizetype MaxFrameBytes = 1024;

// The built-in release frame: the data part "08+REON+000+1]30]ACESSO LIBERADO]13", check 0x79.
inline const QString DefaultReleaseFrame = QStringLiteral(
    "02 23 00 30 38 2B 52 45 4F 4E 2B 30 30 30 2B 31 5D 33 30 5D 41 43 45 53 53 4F 20 4C 49 42 45 52 41 44 4F "
    "5D 31 33 79 03");
// The deny frame: the data part "28+REON+000+30]3]ACESSO NEGADO]", check 0x5B.
inline const QString DenyFrame = QStringLiteral(
    "02 1F 00 32 38 2B 52 45 4F 4E 2B 30 30 30 2B 33 30 5D 33 5D 41 43 45 53 53 4F 20 4E 45 47 41 44 4F 5D 5B 03");

// The release: the bytes of the configured command (a hex text), or the built-in frame when
// the command is blank.
QByteArray releaseFrame(const QString &configuredCommand);
QByteArray denyFrame();

// A frame read: its data part, and what of it differs from the station's own rule (the check
// byte, the closing 0x03). The controller's rule may differ: such a frame is read all the same.
struct Frame
{
    QByteArray dataPart;
    QString mismatch; // empty when the frame is as the station would make it
};

// What the bytes received so far hold: the whole frames, in order; each stretch dropped (bytes
// outside a frame, a frame without its 0x03 within the size bound), with why; and the start of a
// frame still arriving. A frame ends where its length puts the 0x03 when that byte is the 0x03
// (or the next frame's 0x02); otherwise the length misleads and the frame runs to its first 0x03,
// told as a mismatch: so does a frame whose 0x03 stands where its length puts the check byte,
// unless that 0x03 is the check byte the length makes. A header that a whole frame follows before
// its own frame has come whole is a header cut short or false: it is dropped, and the frame after
// it read. When the frame at the start has waited its bound (Passed), it waits no more: it is
// read up to its own 0x03, or dropped when it has none; the frames behind it are cut as usual.
struct Cut
{
    QList<Frame> frames;
    QStringList dropped;
    QByteArray rest;
};
enum class Bound { Running, Passed };
Cut cutFrames(const QByteArray &bytes, Bound firstFramesBound = Bound::Running);

// The kept text of a frame: its data part less the first character.
QString keptText(const QByteArray &dataPart);
// The text an event is read from: the kept text without CR LF pairs, then without CRs (a lone
// LF stays).
QString withoutCarriageReturns(QString keptText);

// The identifying number of an event, by the first of the four forms whose number is numeric:
// 1 "+REON+00+0]" and five characters, trailing non-digits dropped; 2 "+REON+000+0]" and the
// digits up to the next "]"; 3 "+REOFF+000+0]" and the characters 29 to 34 of the text;
// 4 "+REON+000+0]" and the 20 characters after it. The traces say what each form read, every
// digit masked.
struct Reading
{
    int form = 0; // 0: no form found a number
    QString number;
    QStringList traces;
};
Reading readNumber(const QString &text);

} // namespace turnstiles::henry
