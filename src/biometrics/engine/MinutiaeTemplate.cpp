/*
 * Converts minutiae templates to and from a fixed little-endian byte layout: a 12-byte header
 * (three magic bytes, version, width, height, quality, a zero byte, minutia count) followed by one
 * 6-byte record per minutia. encode writes at most MaxMinutiae records and clamps each quality to
 * 100. parseTemplate checks length, magic, version and header fields, then every record, before it
 * builds a template. It returns either a value or a refusal text in Portuguese. The angle helpers
 * convert between the 256-steps-per-turn angle byte and radians.
 */
#include "biometrics/engine/MinutiaeTemplate.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

namespace biometrics::engine {

namespace {

constexpr char Magic[3] = {'F', 'P', 'T'};
constexpr quint8 TypeBit = 0x80;
constexpr quint8 QualityBits = 0x7F;
constexpr int MaxQuality = 100;
constexpr int MaxTemplateQuality = 2;

TemplateParse refuseTemplate(const QString &why)
{
    return {std::nullopt, why};
}

} // namespace

double Minutia::radians() const
{
    // Each step is 2π/256, so 64 gives π/2.
    return angle * (2 * std::numbers::pi / 256.0);
}

quint8 Minutia::angleFromRadians(double radians)
{
    // Taking only the fractional part of the turn maps negative and multi-turn inputs into one
    // turn: -π/2 gives turns -0.25, fraction 0.75, and 192.
    const double turns = radians / (2 * std::numbers::pi);
    // The mask folds a value that rounds up to 256 (just under a full turn) back to 0.
    return quint8(int(std::lround((turns - std::floor(turns)) * 256.0)) & 0xFF);
}

QByteArray MinutiaeTemplate::encode() const
{
    const qsizetype count = qMin<qsizetype>(qsizetype(minutiae.size()), MaxMinutiae);
    // The buffer starts zeroed, so byte 9 stays 0, which parseTemplate requires.
    QByteArray bytes(HeaderSize + count * MinutiaSize, '\0');
    char *data = bytes.data();
    std::copy_n(Magic, 3, data);
    data[3] = char(Version);
    qToLittleEndian<quint16>(quint16(width), data + 4);
    qToLittleEndian<quint16>(quint16(height), data + 6);
    data[8] = char(quality);
    qToLittleEndian<quint16>(quint16(count), data + 10);
    for (qsizetype i = 0; i < count; ++i) {
        const Minutia &minutia = minutiae[size_t(i)];
        char *record = data + HeaderSize + i * MinutiaSize;
        qToLittleEndian<quint16>(minutia.x, record);
        qToLittleEndian<quint16>(minutia.y, record + 2);
        record[4] = char(minutia.angle);
        // Bit 7 marks a bifurcation and the low seven bits hold the quality: a bifurcation of
        // quality 100 becomes 0x80 | 100 = 0xE4.
        record[5] = char((minutia.type == Minutia::Type::Bifurcation ? TypeBit : 0)
                         | (qMin<int>(minutia.quality, MaxQuality) & QualityBits));
    }
    return bytes;
}

TemplateParse parseTemplate(QByteArrayView bytes)
{
    // The lower bound comes first so that the header reads below stay inside the buffer.
    if (bytes.size() < MinutiaeTemplate::HeaderSize)
        return refuseTemplate(QStringLiteral("template curto demais (%1 bytes)").arg(bytes.size()));
    if (bytes.size() > MinutiaeTemplate::MaxBytes)
        return refuseTemplate(QStringLiteral("template grande demais (%1 bytes)").arg(bytes.size()));
    const char *data = bytes.data();
    if (!std::equal(Magic, Magic + 3, data))
        return refuseTemplate(QStringLiteral("template de formato desconhecido"));
    if (quint8(data[3]) != MinutiaeTemplate::Version)
        return refuseTemplate(QStringLiteral("versão de template %1 não suportada").arg(quint8(data[3])));
    MinutiaeTemplate result;
    result.width = qFromLittleEndian<quint16>(data + 4);
    result.height = qFromLittleEndian<quint16>(data + 6);
    result.quality = quint8(data[8]);
    const int count = qFromLittleEndian<quint16>(data + 10);
    if (result.width == 0 || result.height == 0 || result.width > MinutiaeTemplate::MaxSide
        || result.height > MinutiaeTemplate::MaxSide)
        return refuseTemplate(QStringLiteral("dimensões do template inválidas"));
    if (result.quality > MaxTemplateQuality || data[9] != 0)
        return refuseTemplate(QStringLiteral("cabeçalho do template inválido"));
    if (count == 0 || count > MinutiaeTemplate::MaxMinutiae)
        return refuseTemplate(QStringLiteral("quantidade de minúcias fora do limite (%1)").arg(count));
    // The length must match the count exactly: 3 minutiae need 12 + 3 × 6 = 30 bytes, and trailing
    // or missing bytes are refused.
    if (bytes.size() != MinutiaeTemplate::HeaderSize + qsizetype(count) * MinutiaeTemplate::MinutiaSize)
        return refuseTemplate(QStringLiteral("tamanho do template não confere com as minúcias"));
    result.minutiae.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const char *record = data + MinutiaeTemplate::HeaderSize + i * MinutiaeTemplate::MinutiaSize;
        Minutia minutia;
        minutia.x = qFromLittleEndian<quint16>(record);
        minutia.y = qFromLittleEndian<quint16>(record + 2);
        minutia.angle = quint8(record[4]);
        minutia.type = (quint8(record[5]) & TypeBit) ? Minutia::Type::Bifurcation : Minutia::Type::Ending;
        minutia.quality = quint8(record[5]) & QualityBits;
        // The whole template is refused on the first bad minutia, with its index in the text;
        // coordinates must lie inside the stated image.
        if (minutia.x >= result.width || minutia.y >= result.height || minutia.quality > MaxQuality)
            return refuseTemplate(QStringLiteral("minúcia %1 fora do template").arg(i));
        result.minutiae.push_back(minutia);
    }
    return {std::move(result), {}};
}

} // namespace biometrics::engine
