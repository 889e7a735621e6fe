#pragma once

#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseDevices.h"

#include <QString>

namespace core {
class Screen;
}

namespace handoff {

class ReleaseContext;
class ReleaseTimers;
class SerialPulse;

// The release settings read once at start-up.
struct ReleaseSettings
{
    QString ipIntelbras;            // IpIntelbras
    bool passoAtivo = false;        // PassoAtivo
    QString arquivoLiberacao;       // ArquivoLiberacao: the release file for another program
    QString aplicativoViaRegistro;  // AplicativoViaRegistro: the card program of the registry mailboxes
    QString ipHenry;                // IpHenry
    bool systemTechAtivo = false;   // SystemTechAtivo
    bool pulsoContinuo = false;     // PulsoContinuo

    static ReleaseSettings read();
};

// LiberaAcesso: opens the way for a person somebody decided may pass. Every configured
// turnstile, terminal, controller and signal is driven in one pass and in a fixed order; each
// block runs on its own, so a failing one never keeps the next from running. It decides
// nothing and writes no history.
class ReleaseDispatch
{
public:
    static inline const QString LinhaTecnibra = QStringLiteral("01;02;I;05;     ACESSO     ;    LIBERADO    ;");
    static inline const QString HenryDefaultFrame = QStringLiteral(
        "02 23 00 30 38 2B 52 45 4F 4E 2B 30 30 30 2B 31 5D 33 30 5D 41 43 45 53 53 4F 20 4C 49 42 45 52 41 44 4F "
        "5D 31 33 79 03");

    ReleaseDispatch(ReleaseSettings settings, ReleaseContext &context, core::Screen &screen, ReleaseTimers &timers,
                    SerialPulse &serialPulse);

    // Families plug in here as they start.
    ReleaseDevices &devices() { return m_devices; }

    // textoLiberacao: the person's 32-character text (name and label, 16 each), or "".
    // semRespostaControlID: skip the Control iD block entirely (external toolbar release).
    void LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID);

    // MensagemCatraca filled with "ACESSO"/"LIBERADO" when both lines are empty, then each line
    // fitted to 16 characters, upper-cased and without accents, as the turnstile displays take it.
    static ReleaseContext::DisplayLines fittedDisplayLines(ReleaseContext::DisplayLines lines);

private:
    struct Request
    {
        QString textoLiberacao;
        bool semRespostaControlID;
    };
    struct Block
    {
        const char *name;
        void (ReleaseDispatch::*run)(const Request &);
    };
    static const Block Blocks[];

    void releaseIntelbras(const Request &request);
    void releaseControlId(const Request &request);
    void releaseToletus(const Request &request);
    void releasePasso(const Request &request);
    void releaseTupa(const Request &request);
    void emptyPinBox(const Request &request);
    void releaseTecnibra(const Request &request);
    void releaseTopdata(const Request &request);
    void startCompanionProgram(const Request &request);
    void answerCardReader(const Request &request);
    void connectActuar(const Request &request);
    void writeReleaseFile(const Request &request);
    void ignoreOwnPulse(const Request &request);
    void answerCardProgram(const Request &request);
    void releaseHenry(const Request &request);
    void releaseSystemTech(const Request &request);
    void pulseSerialLine(const Request &request);
    void startReleaseTimers(const Request &request);

    ReleaseContext::DisplayLines fitDisplayLines();

    ReleaseSettings m_settings;
    ReleaseDevices m_devices;
    ReleaseContext &m_context;
    core::Screen &m_screen;
    ReleaseTimers &m_timers;
    SerialPulse &m_serialPulse;
};

} // namespace handoff
