/*
 * Reads BMP images into 8-bit grey fingerprint images and writes such an image back as an 8-bit
 * BMP with a grey palette. parseBitmap checks the headers against the buffer's size before it
 * touches any pixel, then converts palette, 24-bit or 32-bit pixels to grey and puts the rows
 * top-down. Every refusal carries Result::InvalidFileType and a reason, except an empty or
 * unreadable path, which gets InvalidFileName.
 */
#include "biometrics/engine/BitmapFile.h"

#include "biometrics/engine/ResultCodes.h"

#include <QFile>
#include <QtEndian>
#include <cstdlib>

namespace biometrics::engine {

namespace {

constexpr qint64 FileHeaderSize = 14;
constexpr qint64 MinInfoHeaderSize = 40;
constexpr qint64 MaxSide = 16384;
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
constexpr quint32 UncompressedRgb = 0;

// Little-endian readers with no bounds check. parseBitmap reads only offsets below 54 after
// checking that the buffer holds at least 54 bytes.
quint16 u16(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 u32(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

qint32 i32(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.data() + at);
}

// The weights add up to 1000, and the extra 500 rounds to nearest. White (255, 255, 255) gives
// 255500 / 1000 = 255, and pure red gives (76245 + 500) / 1000 = 76.
uchar grey(uchar blue, uchar green, uchar red)
{
    return uchar((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

BitmapRead refuseBitmap(const QString &why)
{
    return {Result::InvalidFileType, {}, why};
}

} // namespace

BitmapRead parseBitmap(QByteArrayView bytes, int resolution)
{
    const qint64 size = bytes.size();
    if (size < FileHeaderSize + MinInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return refuseBitmap(QStringLiteral("não é um bitmap"));
    const qint64 pixelOffset = u32(bytes, 10);
    const qint64 infoSize = u32(bytes, 14);
    if (infoSize < MinInfoHeaderSize || FileHeaderSize + infoSize > size)
        return refuseBitmap(QStringLiteral("cabeçalho do bitmap inválido"));
    const qint64 width = i32(bytes, 18);
    const qint64 signedHeight = i32(bytes, 22);
    // A negative height marks top-down rows, so its absolute value is the row count.
    const qint64 height = std::llabs(signedHeight);
    const int planes = u16(bytes, 26);
    const int bitsPerPixel = u16(bytes, 28);
    const quint32 compression = u32(bytes, 30);
    const qint64 coloursUsed = u32(bytes, 46);
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        return refuseBitmap(QStringLiteral("dimensões do bitmap fora do limite"));
    if (planes != 1 || compression != UncompressedRgb)
        return refuseBitmap(QStringLiteral("bitmap comprimido"));
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return refuseBitmap(QStringLiteral("bitmap de %1 bits por pixel").arg(bitsPerPixel));

    // Palette entries that are not filled stay 0, so pixel indexes beyond the used colours read as
    // black.
    QByteArray palette(256, '\0');
    if (bitsPerPixel == 8) {
        // A count of 0 means the full 256 entries. Each entry takes 4 bytes, blue, green, red and
        // one unused byte, and sits right after the info header.
        const qint64 entries = coloursUsed == 0 ? 256 : coloursUsed;
        const qint64 paletteOffset = FileHeaderSize + infoSize;
        if (entries > 256 || paletteOffset + entries * 4 > size)
            return refuseBitmap(QStringLiteral("paleta do bitmap inválida"));
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 at = paletteOffset + i * 4;
            palette[i] = char(grey(uchar(bytes[at]), uchar(bytes[at + 1]), uchar(bytes[at + 2])));
        }
    }
    // Rows are padded to whole 32-bit words. For example, width 3 at 24 bits is 72 bits, so (72 +
    // 31) / 32 = 3 words, or 12 bytes, for 9 bytes of pixels.
    const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
    // Subtracting pixelOffset from size, after checking it is at most size, keeps this comparison
    // free of overflow. Within MaxSide, stride times height stays near 1 GiB, well inside qint64.
    if (pixelOffset < FileHeaderSize + infoSize || pixelOffset > size || stride * height > size - pixelOffset)
        return refuseBitmap(QStringLiteral("bitmap truncado"));

    BitmapRead read;
    read.image.width = int(width);
    read.image.height = int(height);
    read.image.resolution = resolution;
    read.image.pixels.resize(width * height);
    const bool bottomUp = signedHeight > 0;
    const int bytesPerPixel = bitsPerPixel / 8;
    for (qint64 row = 0; row < height; ++row) {
        // Bottom-up files store the last image row first, so output row 0 reads the last stored
        // row.
        const char *source = bytes.data() + pixelOffset + stride * (bottomUp ? height - 1 - row : row);
        char *target = read.image.pixels.data() + row * width;
        for (qint64 x = 0; x < width; ++x) {
            const char *pixel = source + x * bytesPerPixel;
            // A 32-bit pixel's fourth byte is ignored.
            target[x] = bitsPerPixel == 8 ? palette[uchar(pixel[0])]
                                          : char(grey(uchar(pixel[0]), uchar(pixel[1]), uchar(pixel[2])));
        }
    }
    return read;
}

BitmapRead readBitmapFile(const QString &path, int resolution)
{
    QFile file(path);
    // Files over 64 MiB are refused before anything is read.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {Result::InvalidFileName, {}, QStringLiteral("arquivo não pode ser lido: ") + path};
    if (file.size() > MaxFileSize)
        return refuseBitmap(QStringLiteral("arquivo grande demais: ") + path);
    return parseBitmap(file.readAll(), resolution);
}

QByteArray encodeBitmap(const FingerImage &image)
{
    // Rows of one byte per pixel are padded to a multiple of 4; for example, width 5 gives a
    // stride of 8.
    const qint64 stride = (qint64(image.width) + 3) / 4 * 4;
    // 14 + 40 + 1024 = 1078 bytes precede the pixels: the two headers and a 256-entry palette.
    const qint64 pixelOffset = FileHeaderSize + MinInfoHeaderSize + 256 * 4;
    QByteArray bytes(pixelOffset + stride * image.height, '\0');
    char *data = bytes.data();
    data[0] = 'B';
    data[1] = 'M';
    qToLittleEndian<quint32>(quint32(bytes.size()), data + 2);
    qToLittleEndian<quint32>(quint32(pixelOffset), data + 10);
    qToLittleEndian<quint32>(quint32(MinInfoHeaderSize), data + 14);
    qToLittleEndian<qint32>(image.width, data + 18);
    qToLittleEndian<qint32>(image.height, data + 22);
    qToLittleEndian<quint16>(1, data + 26);
    qToLittleEndian<quint16>(8, data + 28);
    qToLittleEndian<quint32>(quint32(stride * image.height), data + 34);
    // Converts dots per inch to pixels per metre; for example, 500 dpi gives 5000000 / 254 =
    // 19685.
    const quint32 pixelsPerMetre = quint32(image.resolution * 10000 / 254);
    qToLittleEndian<quint32>(pixelsPerMetre, data + 38);
    qToLittleEndian<quint32>(pixelsPerMetre, data + 42);
    qToLittleEndian<quint32>(256, data + 46);
    // Entry i is the grey (i, i, i), so each pixel byte is its own grey level.
    for (int i = 0; i < 256; ++i) {
        char *entry = data + FileHeaderSize + MinInfoHeaderSize + i * 4;
        entry[0] = entry[1] = entry[2] = char(i);
    }
    // The height is written positive, so rows are stored bottom-up: image row 0 goes last.
    for (int row = 0; row < image.height; ++row)
        std::copy_n(image.pixels.constData() + qint64(row) * image.width, image.width,
                    data + pixelOffset + stride * (image.height - 1 - row));
    return bytes;
}

} // namespace biometrics::engine
