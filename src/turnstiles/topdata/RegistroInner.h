#pragma once

#include <QDateTime>

namespace turnstiles {

// The states of the Inner's loop, numbered as its table of procedures is.
enum class EstadoInner {
    Conectar = 0,
    EnviarConfiguracoesOffline = 1,
    ColetarBilhetes = 2,
    EnviarConfiguracoesOnline = 3,
    EnviarDataHora = 4,
    EnviarMensagemPadrao = 5,
    EnviarMensagemAcessoNegado = 6,
    ConfigurarEntradasOnline = 7,
    Polling = 8,
    LiberaGiroCatraca = 9, // the release with no text
    AguardaGiroCatraca = 10,
    PingOnline = 11,
    Reconectar = 12,
    AguardaTempoMensagem = 13,
    DefinicaoTeclado = 14,
    AguardaDefinicaoTeclado = 15,
    EnviarMensagemUrna = 16,
    MonitoraGiroUrna = 17,
    EnviarMensagensOffline = 18,
    ConfigurarMudancaOnlineOffline = 19,
    EnviarHorarios = 20,
    EnviarListaAcesso = 21,
};

// What the driver knows of an Inner, with the values its set-up gives it.
struct RegistroInner
{
    int Tentativas = 0;                         // consecutive failed library calls
    QDateTime TempoUltimaComunicacao;           // last contact or attempt: base of the ping and the reconnect
    EstadoInner Estado = EstadoInner::Conectar; // the state the next pass runs
    int AguardaTecla = 0;                       // 1 while state 15 waits for a key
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
    EstadoInner EstadoSalvo = EstadoInner::Conectar; // the state to resume after a ping
    QDateTime TempoMensagem;                         // when the display got its last message
    int Modelo = 0;                                  // from the firmware answer
    bool InnerAcesso = false;                        // Modelo 14, "Inner Acesso"
};

} // namespace turnstiles
