#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <utility>

namespace biometrics {

// A "Transfer-Encoding: chunked" body of a terminal's or controller's post, read as its bytes
// arrive: chunks of a hexadecimal size line (an extension after ";" ignored), the data and a line
// break (LF or CR LF), up to the last chunk (size 0) and the trailer lines that end with an empty
// one. Each read goes on from where the last one stopped.
class ChunkedBody
{
public:
    enum class Status { Incomplete, Complete, Malformed, TooLarge };

    // from: where the body starts in the bytes read.
    explicit ChunkedBody(qsizetype from) : m_at(from) {}

    // bytes: the stream from its start, the bytes of earlier reads unchanged. Nothing at or past
    // limit (counted from the stream's start, chunk lines included) belongs to the body:
    // TooLarge once the body would reach past it.
    Status read(QByteArrayView bytes, qsizetype limit);

    // Complete: where the body ended, after its trailer.
    qsizetype end() const { return m_at; }
    // Complete: the chunks' data joined.
    QByteArray takeData() { return std::exchange(m_data, {}); }
    // Malformed: what was wrong.
    QString refusal() const { return m_refusal; }

private:
    Status readChunks(QByteArrayView stream, qsizetype limit);
    Status readTrailer(QByteArrayView stream);
    Status malformed(const QString &refusal);

    qsizetype m_at;
    bool m_trailer = false; // the last chunk is in
    QByteArray m_data;
    QString m_refusal;
};

} // namespace biometrics
