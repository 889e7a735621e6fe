#pragma once

#include "core/NetworkProbe.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace core {

// The account of the multi-unit template server (the other units' fingerprints).
struct DataCenterAccount
{
    QString ServidorDataCenter;
    QString UsuarioDataCenter;
    QString SenhaDataCenter;
    QString BancoDataCenter;
};

// The values the start-up reads once and the rest of the station reads afterwards. The station
// owns one and hands it to the parts that read it. Folders end with "/"; the database folders
// live in SharedDatabase.
struct StationState
{
    // network
    QList<AdaptadorRede> AdaptadoresRede;
    QString IpLocal;

    // folders and files
    QString PastaLiberacao;
    QString PastaLogAcesso;
    QString ArquivoLiberacao;
    QString ArquivoLogHenry;
    QString AplicativoViaRegistro; // the companion card program, case kept

    // PASSO terminals
    bool PassoAtivo = false;
    int RetornoPasso = 0;
    int QtdeTerminaisPasso = 0;
    int TerminalPassoPendente = 0;

    bool TransmissaoDesativada = false;

    // serial turnstile, keypad and card reader
    QString PortaCatraca; // a port number, a device path, or "Y": the turnstile on the keypad port
    bool ActuarSerial = false;
    QString ModoActuar;
    bool TecnibraSerial = false;
    bool LogicaInvertida = false;
    bool PulsoContinuo = false;
    bool CatracaDigicom = false;
    bool FinalizarNoRebote = true;
    QString PortaTeclado;
    QString ConfiguracaoTeclado;
    bool TecladoDell = false; // "Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)"
    bool EnterAutomatico = true;
    bool EcoarCodigoTeclado = false;
    bool TecladoSMAK = false;
    bool CartaoModoTeclado = false; // txtSenha takes card numbers of up to 20 characters
    QString CodigosTeclaApagar;
    std::array<QString, 10> CodigosTeclaDigito; // keys 1 to 9, then 0
    QString CodigosTeclaEnter;
    bool SemBeepIdentificacao = false;

    bool ApagaNumerosAtivo = false;
    QString NroCatraca;
    bool VerificarDiasAcessoPeriodo = false;
    bool PlanoComAcessosSemana = false;

    // class-log validation
    bool ValidarHorarioPorLogTurmas = false;
    int ToleranciaEntradaTurma = 0;
    int ToleranciaSaidaTurma = 0;
    QString TurmasSinalizadas;      // class codes joined by ","
    bool LimiteDiarioAtivo = false; // some plan limits its accesses per day

    // partners
    QString GymNumber;
    int TipoConexaoGympass = 1;
    QString ChaveApiTotalPass;
    QString TotalPassCodIntegracao;

    // multi-unit integration
    QString NomeUnidade;
    QString PrefixoDataCenter;
    QString NumeroIntegracao;
    DataCenterAccount DataCenter;
    int QtdeDigitaisIntegracao = 0;

    // fingerprint sensor
    QString RestringirLeituraSegundos;
    QDateTime UltimaLeituraAceita; // the last accepted reading of the PC's sensor; none at start-up

    // the check-in store and the face program, set by the second phase of the start-up
    bool CheckinAtivo = false;
    QString SufixoCheckin;
    bool ProgramaFaceIniciado = false; // the start-up launched the face program

    // banner
    bool NeonLigado = false;
    QString IntervaloLetreiro;
    QString PassadaLetreiro;
};

} // namespace core
