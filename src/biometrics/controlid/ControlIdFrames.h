#pragma once

#include "biometrics/ChunkedBody.h"
#include "biometrics/ReturnFile.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace biometrics {

// The push protocol of the Control iD terminals as plain values: the HTTP answers, the
// requests cut from a connection's bytes, and what an identification request carries.
namespace controlid {

inline const QString NaoIdentificado = QStringLiteral("NÃO IDENTIFICADO");
inline const QString AcessoNegado = QStringLiteral("ACESSO NEGADO");
inline const QString AcessoLiberado = QStringLiteral("ACESSO LIBERADO");

enum Event { RefusedEvent = 3, MessageEvent = 6, ReleasedEvent = 7 };

// The JSON answer body of a terminal: the event and the text its display shows.
QString RespostaEventoControlID(int event, const QString &userName);

// An event answer as the terminal reads it: one Windows-1252 byte per character.
QByteArray eventAnswer(int event, const QString &userName);
QByteArray emptyAnswer();       // the keep-alive's
QByteArray emptyObjectAnswer(); // "{}", for the requests the station does not serve

// The screen message as a terminal's display shows it: no accents, upper case, one line.
QString displayText(const QString &screenMessage);

// The card code of a card value: the facility (the high 32 bits, at least three digits) and
// the card number (the low 32 bits). Nothing for a value that is no number of 1 to 20 digits
// or that does not fit in 64 bits.
std::optional<QString> cardCode(const QString &cardValue);

// What a terminal posted, by searches of its text in this order: "device_is_alive" anywhere, an
// image post, no "POST /" at all, one of the identification routes, any other post.
enum class Route { KeepAlive, Image, Identification, Other, NoPost };
Route routeOf(const QByteArray &request);

// The fields of an identification request; "" where absent.
struct IdentificationFields
{
    QString pin;
    QString cardCode;
    QString userName;
};
IdentificationFields identificationFields(const QString &request);

// What an identification request is decided on.
struct Identification
{
    enum class Kind {
        NotFound, // nothing to look for, or a direct code too large for a person code
        Pin,      // code: the PIN as the box takes it
        Person,   // code: a CodigoPessoa named directly
        Card,     // code: the card code to look up
    };
    Kind kind = Kind::NotFound;
    QString code;
    IdentificationFields fields; // as shown: the user name moved into the card code
    bool forced = false;         // a card and a user name came: the user name won
    // The database a "X" prefix chose: true the main one, false the second.
    std::optional<bool> mainDatabase;
};

// The person kinds a terminal names directly ("D" only on the main terminal).
Identification chooseIdentification(IdentificationFields fields, bool secondTerminal, bool secondDatabase);

// The request with the value of its "password=" field masked, for a log.
QString maskedPassword(QString request);

// One request cut from a connection's bytes by its header and its Content-Length or, chunked,
// its last chunk: the header block and the chunks' data joined.
class RequestReader
{
public:
    static constexpr qsizetype MaxHeader = 8 * 1024;
    static constexpr qsizetype MaxBody = 64 * 1024;
    static constexpr qsizetype MaxImage = 128 * 1024;

    enum class Status { Incomplete, Complete, Refused };

    // Takes the bytes that arrived and cuts the next request. Complete: the request is in
    // take(), and next() cuts the one behind it from what is left. Refused: the reason is in
    // refusal(); the stream cannot go on.
    Status add(const QByteArray &bytes);
    Status next();
    QByteArray take() { return std::exchange(m_request, {}); }
    // Part of a request is waiting for the rest.
    bool pending() const { return !m_buffer.isEmpty(); }
    QString refusal() const { return m_refusal; }

private:
    Status refuse(const QString &reason);
    // Reads the header that ends at headerEnd: Refused, or Incomplete with the request's
    // size known or its chunks to read.
    Status readHeader(qsizetype headerEnd);
    Status nextChunks();
    // The request is in, the bytes it took off the stream.
    Status complete(const QByteArray &request, qsizetype taken);

    QByteArray m_buffer;
    QByteArray m_request;
    QString m_refusal;
    // Bytes arrive in pieces: the search for the header's end goes on from where it stopped,
    // and a header is read once, not again with every piece of its body.
    qsizetype m_searchFrom = 0;
    qsizetype m_requestSize = 0; // 0 while the header is incomplete or the body chunked
    qsizetype m_maxBody = MaxBody;
    qsizetype m_bodyStart = 0;
    std::optional<ChunkedBody> m_chunks; // a chunked body being read
};

} // namespace controlid

} // namespace biometrics
