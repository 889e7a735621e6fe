#pragma once

#include <QByteArray>

namespace testing_support {

// Bytes written as hex, as a protocol's tables give them ("02 0A 03" or "020a03").
inline QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace testing_support
