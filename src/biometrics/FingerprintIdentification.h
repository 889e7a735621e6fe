#pragma once

#include <QString>
#include <functional>

namespace core {
class Screen;
}
namespace decision {
class HistoryWriter;
class OtherUnits;
class AccessRelease;
struct DecisionState;
} // namespace decision

namespace biometrics {

class EngineState;
class FingerprintControl;
class Fingerprints;
struct DigitalIntegracao;

// Identify: the person whose enrolled finger matches the current template, searched in the
// template buffer, then the template table (all of it, or the rows enrolled after the
// buffer's load), then the other units' buffer. Another unit's member or trainer is handled
// here at once: released and logged while valid, only shown when expired.
class FingerprintIdentification
{
public:
    static inline const QString Achei = QStringLiteral("ACHEI");
    static inline const QString NaoEncontrado = QStringLiteral("0");
    static inline const QString TemplateInvalido = QStringLiteral("-997");

    struct Parts
    {
        Fingerprints &fingerprints;
        FingerprintControl &control;
        EngineState &state;
        core::Screen &screen;
        decision::OtherUnits &otherUnits;
        decision::HistoryWriter &history;
        decision::AccessRelease &release;
        decision::DecisionState &decisionState; // the person of the access, none after another unit's
        // LblInfoExtra with the other units' search position, repainted at once.
        std::function<void(const QString &)> showSearchPosition;
    };

    explicit FingerprintIdentification(Parts parts);

    // An identificador, "ACHEI", "0" or "-997"; score gets the match's score, or the last
    // comparison's when nothing matched. The search uses the query prepared here and the
    // buffers as they are now, whatever runs while it yields.
    QString Identify(int &score);

private:
    void trace(const QString &text);
    QString ended(const QString &result);
    QString notFound();
    void admitOtherUnit(const DigitalIntegracao &entry);

    Parts m_parts;
};

} // namespace biometrics
