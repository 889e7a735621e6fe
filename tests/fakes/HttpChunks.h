#pragma once

#include <QByteArray>

namespace fakes {

// A body as HTTP/1.1 writes it with "Transfer-Encoding: chunked": chunks of at most chunkSize
// bytes, each with its hexadecimal size line, then the last chunk and an empty trailer.
QByteArray chunkedBody(const QByteArray &body, qsizetype chunkSize);

} // namespace fakes
