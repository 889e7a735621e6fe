#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace turnstiles::systemtech {

// The frame both sides exchange: a 27-byte header (0x7B, device 1, command, parameter, data
// length n, each a little-endian 32-bit number among zero fields, the header check, 0x7D), then,
// when n > 0, the n data bytes, their big-endian 32-bit sum, 0x7E and 0x03. The station sends
// each of its frames followed by CR LF.
constexpr int HeaderSize = 27;
constexpr int MaxDataLength = 1024;
constexpr int LineWidth = 20;

// MensagemSystemTech: the four display lines of the next release frame.
using DisplayLines = std::array<QString, 4>;

enum Command : quint8 {
    FingerprintReading = 0x1A, // reading switched on or off
    FingerprintIdentified = 0x1B,
    MasterModeOff = 0x26,
    MasterModeOn = 0x2F,
    PinTyped = 0x8A,
    TagRead = 0x8B,
    Release = 0x8C,
    Deny = 0x8D,
    PinTypedToo = 0xA1,
    Enrol = 0xA7,
};

// The station's commands, without the CR LF that follows them on the wire.
QByteArray HabilitaDigital();
QByteArray DesabilitaDigital();
QByteArray HabilitaModoMaster();
QByteArray DesabilitaModoMaster();
// Each line: its first 20 characters without accents, upper-cased, padded with blanks to 20
// bytes of Windows-1252.
QByteArray EnviaLiberacao(const DisplayLines &lines);
QByteArray EnviaNegacao(const DisplayLines &lines);
// The enrolment code: its first 10 characters (zeros in front of a shorter one) and a 0x00 byte.
QByteArray CadastraDigital(const QString &code);

// What the front of the terminal's stream holds. A frame is cut by the data length of its header;
// nothing else of it is verified: its header check, end of header, data check and end are the
// terminal's, and where they differ from the station's rule the frame is read all the same.
struct Cut
{
    enum class Kind {
        Incomplete, // wait for more bytes
        Frame,      // a whole frame of `length` bytes; `reason`: what differs from the station's rule
        Separator,  // CR and LF between frames, skipped
        Stray,      // `length` bytes up to the next 0x7B that begin no frame
        Oversized,  // a header whose data length passes the bound: `length` bytes up to the next 0x7B
    };
    Kind kind = Kind::Incomplete;
    qsizetype length = 0;
    QString reason;
};
Cut cutFrame(const QByteArray &stream);

// A whole frame of the terminal, as the station reads it.
struct Incoming
{
    enum class Kind {
        PinProbe,              // digits after 0xA9 0x7D: a PIN, looked up as it came
        FingerprintReading,    // reading switched on or off, acknowledged
        Fingerprint,           // value: the identifier without leading zeros
        FingerprintShort,      // too short to hold an identifier
        FingerprintUnreadable, // value: the identifier, not a number
        MasterModeOff,
        MasterModeOn,
        Pin, // value: the PIN, without leading zeros when it is a number
        Tag, // value: the tag as it came
        ReleaseAcknowledged,
        DenyAcknowledged,
        EnrolmentFinished,
        Dropped, // a PIN or tag frame too short, dropped silently
        Unknown, // an unknown command
    };
    Kind kind = Kind::Unknown;
    quint8 command = 0;
    QString value;
    // Where the PIN's bytes lie in the frame, so that a trace can hide them.
    qsizetype secretAt = 0;
    qsizetype secretLength = 0;
};
Incoming interpret(const QByteArray &frame);
// The PIN of a text that holds 0xA9 0x7D followed by digits, a frame or bytes between frames.
std::optional<Incoming> probe(const QByteArray &bytes);

// A frame for the traffic log: as text, and as "(7B)(1)..." hex codes; every digit of the PIN
// but its last two shows as "*".
struct Trace
{
    QString text;
    QString dump;
};
Trace trace(const QByteArray &frame, const Incoming &incoming);

} // namespace turnstiles::systemtech
