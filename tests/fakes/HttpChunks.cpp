#include "fakes/HttpChunks.h"

namespace fakes {

// Splits body into chunks of chunkSize bytes, each after its hexadecimal size line: a 10-byte body
// at 4 gives sizes 4, 4, 2, then 0.
QByteArray chunkedBody(const QByteArray &body, qsizetype chunkSize)
{
    QByteArray chunked;
    for (qsizetype at = 0; at < body.size(); at += chunkSize) {
        const QByteArray chunk = body.mid(at, chunkSize);
        chunked += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return chunked + "0\r\n\r\n";
}

} // namespace fakes
