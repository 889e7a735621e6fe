#pragma once

#include <QDateTime>

namespace turnstiles {

// What the driver knows of an Inner, with the values its set-up gives it.
struct RegistroInner
{
    int Tentativas = 0;               // consecutive failed library calls
    QDateTime TempoUltimaComunicacao; // last contact or attempt: base of the ping and the reconnect
    int Estado = 0;                   // the state the next pass runs, 0 to 21
    int AguardaTecla = 0;             // 1 while state 15 waits for a key
    int OpcaoBiometria1 = 0;
    int OpcaoBiometria2 = 1;
    bool DoisLeitores = false; // two Wiegand readers
    int Numero = 1;            // first argument of every call about this Inner
    bool Biometrico = true;
    int QtdDigitosCartao = 14;
    int TipoLeitor = 6;
    int Leitor1 = 3;
    int Leitor2 = 0;
    bool Teclado = true;
    int EstadoSalvo = 0;      // the state to resume after a ping
    QDateTime TempoMensagem;  // when the display got its last message
    int Modelo = 0;           // from the firmware answer
    bool InnerAcesso = false; // Modelo 14, "Inner Acesso"
};

} // namespace turnstiles
