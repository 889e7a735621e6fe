#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

// Windows-1252 ("ANSI") text, as the station's INI files and several peers expect it.
// Characters it cannot represent are written as '?'.
QString fromWindows1252(const QByteArray &bytes);
QByteArray toWindows1252(const QString &text);

// The text of a file shared with other programs and how to write it back in the encoding it
// had: UTF-8 (with or without a byte-order mark) when its bytes are valid UTF-8, Windows-1252
// otherwise. Plain ASCII shows neither: plainEncoding says what it is written back in.
struct EncodedText
{
    enum class Encoding { Utf8, Windows1252 };

    QString text;
    Encoding encoding = Encoding::Windows1252;
    bool byteOrderMark = false;

    static EncodedText decode(QByteArray bytes, Encoding plainEncoding);
    // The file's bytes, decoded; nullopt when it cannot be opened or read to its end.
    static std::optional<EncodedText> read(const QString &path, Encoding plainEncoding);
    QByteArray encode() const;
};

} // namespace core
