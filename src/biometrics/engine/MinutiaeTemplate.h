#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace biometrics::engine {

// A ridge ending or bifurcation at 500 dpi: position in pixels from the top left, direction
// in 256 steps per turn (0 along +x, growing towards +y), quality 0-100.
struct Minutia
{
    enum class Type : quint8 { Ending = 0, Bifurcation = 1 };

    quint16 x = 0;
    quint16 y = 0;
    quint8 angle = 0;
    Type type = Type::Ending;
    quint8 quality = 0;

    double radians() const;
    static quint8 angleFromRadians(double radians);
};

// What an extraction keeps of a finger: the size of the 500-dpi image, its quality (0-2)
// and the minutiae. Encoded in our own versioned format (see docs/fingerprints.md).
struct MinutiaeTemplate
{
    static constexpr int Version = 1;
    static constexpr int HeaderSize = 12;
    static constexpr int MinutiaSize = 6;
    static constexpr int MaxMinutiae = 200;
    static constexpr int MaxSide = 4096;
    static constexpr int MaxBytes = 10000;

    int width = 0;
    int height = 0;
    int quality = 0;
    std::vector<Minutia> minutiae;

    QByteArray encode() const;
};

struct TemplateParse
{
    std::optional<MinutiaeTemplate> value;
    QString refusal; // why the bytes are no template of ours
};

// Reads template bytes from any source (sensor, table, other units); never trusts them.
TemplateParse parseTemplate(QByteArrayView bytes);

} // namespace biometrics::engine
