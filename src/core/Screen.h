#pragma once

#include <QString>

namespace core {

// What the station's main window offers the rest of the station: the big screen message,
// the status labels, the hidden PIN box and the two protocol log boxes. The main window
// implements it; tests use a recording screen.
class Screen
{
public:
    enum class Label {
        InfoExtra, // LblInfoExtra, the status line of the title bar
        Tempo,     // LblTempo, the second status line
        Leitor,    // LblLeitor, the sensor label
        Flag,      // lblFlag, the free-access mark
        Tpo,       // LblTpo, the small status label
        IP,        // LblIP, the PC's address
        Sockets,   // lblSockets, the device sockets' states, beside lblFlag
    };

    // The style of the small status text ("Localizando, aguarde...").
    static inline const QString StatusStyle = QStringLiteral("14211288");

    virtual ~Screen() = default;

    // Shows text in lblMensagem. style "" = big dark grey, upper-cased; StatusStyle = small
    // dark grey status text as passed; any other = big upper-cased keeping the colour. Empties
    // the PIN box unless keepPin; forwards to the SystemTech display unless noDevice; stamps the time.
    virtual void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                                bool keepPin = false) = 0;
    virtual QString mensagem() const = 0;
    // Hides lblMensagem (a key typed into the PIN box does this).
    virtual void hideMensagem() = 0;
    // HoraMensagem: seconds of the day the message was shown; 0 keeps it on screen.
    virtual void setHoraMensagem(int secondsOfDay) = 0;

    virtual void setLabel(Label label, const QString &text) = 0;
    virtual QString label(Label label) const = 0;

    // txtSenha, the hidden PIN box.
    virtual QString pin() const = 0;
    virtual void setPin(const QString &text) = 0;
    // While held, the box keeps what is typed into it: no message and no end of an access empties
    // it. A decision holds it from taking its identification to its end, so that a PIN typed
    // meanwhile stays whole.
    virtual void holdPin(bool held) = 0;

    // Rich1 (box 1) and Rich2 (box 2): new lines go in front, when the boxes are shown; each box
    // keeps its newest lines.
    virtual bool logBoxesVisible() const = 0;
    virtual void addLogLine(int box, const QString &line) = 0;
};

} // namespace core
