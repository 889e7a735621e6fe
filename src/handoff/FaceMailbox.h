#pragma once

#include "handoff/ReleaseContext.h"

#include <QString>

namespace core {
class Screen;
class SharedDatabase;
} // namespace core

namespace handoff {

class PinBox;

// CaixaFaceAcesso, the mailbox of the face-recognition program in the settings area, polled
// by TimerFace. The program leaves the person code it recognised; a person whose face is
// registered in "Faces.ini" of the data folder is handed over. Every value read is answered
// with "PRONTO", the program's cue for the next face, unless the program has left another one
// since. A face left while another person is decided waits in the mailbox until that decision
// has ended. A value that cannot be answered (the settings area cannot be written) is taken once.
class FaceMailbox
{
public:
    static inline const QString Application = QStringLiteral("ACESSO");
    static inline const QString Section = QStringLiteral("ACESSO");
    static inline const QString Key = QStringLiteral("ACESSO");
    static inline const QString Ready = QStringLiteral("PRONTO");
    static inline const QString FacesFile = QStringLiteral("Faces.ini");
    static inline const QString FacesSection = QStringLiteral("ID");

    FaceMailbox(PinBox &pinBox, ReleaseContext &context, core::Screen &screen, const core::SharedDatabase &database);

    // The poll of the face program's mailbox: a face left there is handed over once.
    void TimerFace_Timer();

    // A CodigoPessoa as the face program leaves it: six characters, the five after the
    // first digits.
    static bool isPersonCode(const QString &value);

private:
    void handOverRegistered(const QString &codigoPessoa);

    PinBox &m_pinBox;
    ReleaseContext &m_context;
    core::Screen &m_screen;
    const core::SharedDatabase &m_database;
    bool m_ticking = false;
};

} // namespace handoff
