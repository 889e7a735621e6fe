#pragma once

#include "core/Screen.h"

#include <QString>

namespace biometrics::controlid {

// What tells the two terminals apart: the main one and the second (a separate collector).
// Texts with %1, %2 and %3 take the card code, the PIN and the user name.
struct TerminalProfile
{
    bool second;
    QString name;      // for the error log
    int logBox;        // Rich1 or Rich2
    QString traceHead; // head of a logged request
    core::Screen::Label connectedLabel;
    QString connectionLog; // a terminal asked to connect
    QString acceptedLog;
    bool connectedMessage;  // "Equipamento conectado." on the screen
    QString keepAliveLabel; // in LblIP before the time
    QString cardStatus;
    QString cardTrace;
    QString forcedStatus;
    QString forcedTrace;
    bool writesFaces; // "Faces.ini" in FACE enrolment mode
    QString directStatus;
    QString notFoundCard;   // the card's label in the not-found message
    bool tracesImageAsText; // an image is logged as a request like any other
    QString imageStatus;
    QString resultStatus;

    static const TerminalProfile &main();
    static const TerminalProfile &secondTerminal();
};

inline const TerminalProfile &TerminalProfile::main()
{
    static const TerminalProfile profile{
        false,
        QStringLiteral("TcpSockControl"),
        1,
        QStringLiteral("CONTROL ID: "),
        core::Screen::Label::Tempo,
        QStringLiteral(" *** TCPOCKCONTROL SOLICITOU CONEXAO "),
        QStringLiteral(" *** CONEXÃO ACEITA: "),
        true,
        QStringLiteral("ON "),
        QStringLiteral("Cartão {%1} senha {%2} user {%3}"),
        QStringLiteral(" BUSCAR CARTAO {%1} SENHA {%2} USER {%3}"),
        QStringLiteral("Cartão forç {%1} senha {%2} user {%3}"),
        QStringLiteral(" BUSCAR CARTAO FORÇ {%1} SENHA {%2} USER {%3}"),
        true,
        QStringLiteral("Identificação padrão : "),
        QStringLiteral("CARTAO {"),
        false,
        QStringLiteral("Biometria recebida em imagem {len "),
        QStringLiteral("Retorno griaule "),
    };
    return profile;
}

inline const TerminalProfile &TerminalProfile::secondTerminal()
{
    static const TerminalProfile profile{
        true,
        QStringLiteral("TcpSockControl_aux"),
        2,
        QStringLiteral("CONTROL ID AUX : "),
        core::Screen::Label::InfoExtra,
        QStringLiteral("**** TCPOCKCONTROL AUX SOLICITOU CONEXAO "),
        QStringLiteral("**** CONEXÃO ACEITA: "),
        false,
        QStringLiteral("ON AUX "),
        QStringLiteral("Cartão aux {%1} senha {%2} user {%3}"),
        QStringLiteral(" buscar cartão aux {%1} senha {%2} user {%3}"),
        QStringLiteral("Cartão forç aux {%1} senha {%2} user {%3}"),
        QStringLiteral(" BUSCAR CARTAO FORÇ AUX {%1} SENHA {%2} USER {%3}"),
        false,
        QStringLiteral("Identificação padrão aux : "),
        QStringLiteral("CARTAO AUX {"),
        true,
        QStringLiteral("Biometria recebida em imagem aux {len "),
        QStringLiteral("Retorno griaule aux "),
    };
    return profile;
}

} // namespace biometrics::controlid
