#pragma once

#include "biometrics/TemplateBuffers.h"

#include <QString>
#include <functional>
#include <memory>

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
class OtherUnitsTable;
class TemplateReader;
struct OtherUnitCheck;
struct SearchOutcome;

// Identify: the person whose enrolled finger matches the current template, searched in the
// template buffer, then the template table (all of it, or the rows enrolled after the
// buffer's load), then the other units' buffer. The search runs on a thread of its own with
// its own connection to the table, so the window keeps turning; its end comes back here.
// Another unit's member or trainer is handled then, as the other units' tables hold them now:
// released and logged while valid, only shown when expired.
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
        // Where another unit's finger is confirmed; none: the loaded copy decides.
        OtherUnitsTable *otherUnitsTable = nullptr;
    };

    // The result (an identificador, "ACHEI", "0" or "-997") and the match's score, or the last
    // comparison's when nothing matched.
    using Done = std::function<void(const QString &result, int score)>;

    explicit FingerprintIdentification(Parts parts);
    ~FingerprintIdentification();
    FingerprintIdentification(const FingerprintIdentification &) = delete;
    FingerprintIdentification &operator=(const FingerprintIdentification &) = delete;

    // Starts the search of the current template; done runs on this thread when it ends (at once
    // without a valid template). The search uses the query prepared here and the buffers as
    // they are now, whatever runs meanwhile. keepTerminalResult: RetornoIdentificacaoImagem is
    // left as the end finds it (a sensor's finger; the terminals' result is theirs alone).
    void Identify(Done done, bool keepTerminalResult = false);
    // A search started and not ended yet: one at a time.
    bool searching() const { return m_searching; }

private:
    void finish(SearchOutcome outcome, const Done &done, bool keepTerminalResult);
    void conclude(const SearchOutcome &outcome, const Done &done, bool keepTerminalResult);
    static void takeCheck(SearchOutcome &outcome, const OtherUnitCheck &check);
    void trace(const QString &text);
    QString ended(const QString &result);
    QString notFound();
    void admitOtherUnit(const DigitalIntegracao &entry);

    Parts m_parts;
    std::unique_ptr<TemplateReader> m_reader;
    bool m_searching = false;
    // Answers that come back after this object is gone find it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace biometrics
