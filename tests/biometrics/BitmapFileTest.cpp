/*
 * Tests the bitmap reader against its own encoder and a hand-built top-down 24-bit file. It also
 * checks that damaged headers are refused with a reason and no pixels, that random header damage
 * never yields more pixels than the file holds, and that a path which cannot be read is told apart
 * from a file that cannot be parsed.
 */
#include "biometrics/engine/BitmapFile.h"
#include "biometrics/engine/ResultCodes.h"
#include "support/StationFolder.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

using namespace biometrics::engine;

namespace {

FingerImage gradient(int width, int height)
{
    FingerImage image;
    image.width = width;
    image.height = height;
    image.resolution = 500;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.append(char((x * 7 + y * 3) & 0xFF));
    return image;
}

void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

// The same pixels as a top-down 24-bit bitmap.
QByteArray topDown24(const FingerImage &image)
{
    // Rows are padded to a multiple of 4 bytes. For width 13, 39 bytes become (39 + 3) / 4 * 4 =
    // 40.
    const int stride = (image.width * 3 + 3) / 4 * 4;
    // 54 bytes is the 14-byte file header plus the 40-byte info header; no palette follows in
    // 24-bit form.
    QByteArray bytes(54 + stride * image.height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Header fields, in order: pixel offset (10), info-header size (14), width (18), height (22),
    // planes (26) and bits per pixel (28). The height is negative, which marks the rows as stored
    // top row first.
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, quint32(image.width));
    put32(bytes, 22, quint32(-image.height));
    put16(bytes, 26, 1);
    put16(bytes, 28, 24);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[54 + y * stride + x * 3 + c] = image.pixels[y * image.width + x];
    return bytes;
}

} // namespace

TEST(BitmapFile, ReadsGreyPalettedAnd24BitBitmapsInEitherRowOrder)
{
    const FingerImage image = gradient(13, 7);
    // Both encodings must read back to identical pixels, width, height and the resolution passed
    // in.
    for (const QByteArray &bytes : {encodeBitmap(image), topDown24(image)}) {
        const BitmapRead read = parseBitmap(bytes, 500);
        ASSERT_EQ(read.code, 0) << read.refusal.toStdString();
        EXPECT_EQ(read.image.width, 13);
        EXPECT_EQ(read.image.height, 7);
        EXPECT_EQ(read.image.resolution, 500);
        EXPECT_EQ(read.image.pixels, image.pixels);
    }
}

TEST(BitmapFile, RefusesWhatItCannotUse)
{
    const QByteArray valid = encodeBitmap(gradient(16, 8));
    // Each case copies the valid file and changes one thing, so the refusal is due to that change
    // alone.
    const auto changed = [&](auto change) {
        QByteArray bytes = valid;
        change(bytes);
        return bytes;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a bitmap", changed([](QByteArray &b) { b[0] = 'P'; })},
        {"header cut", valid.left(30)},
        {"pixels cut", valid.chopped(1)},
        {"compressed", changed([](QByteArray &b) { put32(b, 30, 1); })},
        {"4 bits per pixel", changed([](QByteArray &b) { put16(b, 28, 4); })},
        {"two planes", changed([](QByteArray &b) { put16(b, 26, 2); })},
        {"zero width", changed([](QByteArray &b) { put32(b, 18, 0); })},
        {"oversized", changed([](QByteArray &b) { put32(b, 18, 100000); })},
        {"huge height", changed([](QByteArray &b) { put32(b, 22, 0x7FFFFFFF); })},
        {"palette of 257 colours", changed([](QByteArray &b) { put32(b, 46, 257); })},
        {"pixels before the headers", changed([](QByteArray &b) { put32(b, 10, 20); })},
        {"pixels beyond the file", changed([](QByteArray &b) { put32(b, 10, 0xFFFFFFF0); })},
        {"info header beyond the file", changed([](QByteArray &b) { put32(b, 14, 0xFFFFFFF0); })},
    };
    for (const auto &c : cases) {
        const BitmapRead read = parseBitmap(c.bytes, 500);
        // Every refusal must carry `InvalidFileType`, a non-empty reason and an image without
        // pixels.
        EXPECT_EQ(read.code, Result::InvalidFileType) << c.name;
        EXPECT_FALSE(read.refusal.isEmpty()) << c.name;
        EXPECT_FALSE(read.image.hasPixels()) << c.name;
    }
}

TEST(BitmapFile, RandomDamageIsRefusedOrReadWithinTheFile)
{
    const QByteArray valid = encodeBitmap(gradient(40, 30));
    // A fixed seed makes the 300 rounds repeat the same damage on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = valid;
        const int flips = round % 3 + 1;
        for (int i = 0; i < flips; ++i)
            bytes[random() % 60] = char(random()); // the headers
        const BitmapRead read = parseBitmap(bytes, 500);
        // Either outcome is accepted; a read must not report more pixel bytes than the damaged
        // file holds.
        if (read.code == 0)
            EXPECT_LE(read.image.pixels.size(), bytes.size());
        else
            EXPECT_FALSE(read.refusal.isEmpty());
    }
}

TEST(BitmapFile, AFileThatCannotBeReadIsAnInvalidName)
{
    testing_support::StationFolder folder;
    // Both a missing file and an empty path give `InvalidFileName`, while a readable file of text
    // gives `InvalidFileType`.
    EXPECT_EQ(readBitmapFile(folder.file(QStringLiteral("missing.bmp")), 500).code, Result::InvalidFileName);
    EXPECT_EQ(readBitmapFile({}, 500).code, Result::InvalidFileName);
    folder.writeFile(QStringLiteral("text.bmp"), "just text");
    EXPECT_EQ(readBitmapFile(folder.file(QStringLiteral("text.bmp")), 500).code, Result::InvalidFileType);
}
