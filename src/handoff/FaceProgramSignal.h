#pragma once

#include <QString>

#include <future>

namespace core {
struct StationState;
}

namespace handoff {

// The words the station writes into the face program's mailbox CaixaFaceAcesso, and only
// when the station started that program. The program leaves the faces it recognised in the
// same mailbox: a face that TimerFace has not taken yet is never overwritten; the word waits
// and is delivered once the face was taken (the latest word wins). A word stays held until its
// write has been made: one a face came before is written again after the face was taken.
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
    // Asks for the word's write unless a face waits; a face that arrives before the write is
    // made is kept, and the word then does not reach the mailbox (m_delivery tells).
    void writeUnlessFace(const QString &word);

    const core::StationState &m_state;
    QString m_held;
    std::shared_future<bool> m_delivery; // the held word's write, once asked for
};

} // namespace handoff
