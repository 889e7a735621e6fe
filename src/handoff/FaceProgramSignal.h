#pragma once

#include <QString>

namespace core {
struct StationState;
}

namespace handoff {

// The words the station writes into the face program's mailbox CaixaFaceAcesso, and only
// when the station started that program. The program leaves the faces it recognised in the
// same mailbox: a face that TimerFace has not taken yet is never overwritten; the word waits
// and is delivered once the face was taken (the latest word wins).
class FaceProgramSignal
{
public:
    static inline const QString Pronto = QStringLiteral("PRONTO");
    static inline const QString Pare = QStringLiteral("PARE");
    static inline const QString Sair = QStringLiteral("SAIR");

    // state tells whether the start-up launched the face program.
    explicit FaceProgramSignal(const core::StationState &state) : m_state(state) {}

    void send(const QString &word);
    // "SAIR": the station ends right after, so it is written in any case.
    void sendFinal();
    // After each tick of TimerFace: writes the word that waited for the face to be taken.
    void deliverHeld();

    QString held() const { return m_held; }

private:
    // True when the word was written: no face waited and none arrived meanwhile.
    static bool writeUnlessFace(const QString &word);

    const core::StationState &m_state;
    QString m_held;
};

} // namespace handoff
