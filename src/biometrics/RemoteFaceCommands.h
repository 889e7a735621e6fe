#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <functional>

namespace core {
class Screen;
}

namespace biometrics {

class TerminalEnrolment;

// ComandoFacial: the face commands other programs send by UDP or through the "FACIAL" mailbox,
// "CADASTRAR|FACE|A00123|NAME" or "EXCLUIR|...", the verb in any case. The same command within
// one second is taken once, and its repeats write nothing. Each runs when the enrolment is
// free; up to MaxWaiting wait their turn, so none is lost once the mailbox is emptied, and more
// are refused with a log line.
class RemoteFaceCommands : public QObject
{
public:
    static constexpr int MaxWaiting = 16;

    // facePanelShown: Picture3, which a face device shows, is on the window.
    RemoteFaceCommands(core::Screen &screen, TerminalEnrolment &enrolment, std::function<bool()> facePanelShown);

    void ExecutaComandoFacial(const QString &comando);

    qsizetype waiting() const { return m_waiting.size(); }

private:
    void emptyMailbox();
    void runWaiting();
    void run(const QString &comando);

    core::Screen &m_screen;
    TerminalEnrolment &m_enrolment;
    std::function<bool()> m_facePanelShown;
    QQueue<QString> m_waiting;
    QString m_ultimoComandoFacial;
};

} // namespace biometrics
