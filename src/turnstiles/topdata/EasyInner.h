#pragma once

#include "turnstiles/MakerLibrary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace turnstiles {

// Topdata's Inner library as the station calls it, one method per function of the library
// under its name. Every function answers a byte, 0 for success. Integers go as int, texts as
// Windows-1252, out-values through pointers, a card field as a 17-byte buffer (16 characters
// and a terminating zero). The calls block: they run on the MakerLibrary's worker only.
class EasyInner
{
public:
    static constexpr int CardFieldSize = 17;
    // The answer while a reply of the Inner is not there yet (the biometric module, a ticket).
    static constexpr quint8 Pending = 128;

    struct DadosOnLine
    {
        int origem = 0;      // first code byte
        int complemento = 0; // second code byte
        QByteArray cartao;   // the card field, up to its terminating zero
        int dia = 0, mes = 0, ano = 0, hora = 0, minuto = 0, segundo = 0;
    };
    struct Bilhete
    {
        int tipo = 0;
        int dia = 0, mes = 0, ano = 0, hora = 0, minuto = 0;
        QByteArray cartao;
    };
    struct VersaoFirmware
    {
        int modelo = 0;
        int valores[5] = {}; // the last one is 1 with a biometric module
    };

    // The library's functions in the order of MakerLibrary::functions().
    static const QStringList &functionNames();

    explicit EasyInner(const MakerLibrary::Functions &functions);

    // Connection
    quint8 DefinirTipoConexao(int tipo) const;
    quint8 AbrirPortaComunicacao(int porta) const;
    quint8 FecharPortaComunicacao() const;
    quint8 ReceberRelogio(int inner, int &dia, int &mes, int &ano, int &hora, int &minuto, int &segundo) const;
    quint8 PingOnLine(int inner) const;

    // Configuration, sent by EnviarConfiguracoes
    quint8 EnviarConfiguracoes(int inner) const;
    quint8 DefinirPadraoCartao(int padrao) const;
    quint8 ConfigurarInnerOnLine() const;
    quint8 ConfigurarInnerOffLine() const;
    quint8 ConfigurarAcionamento1(int funcao, int tempo) const;
    quint8 ConfigurarAcionamento2(int funcao, int tempo) const;
    quint8 ConfigurarTipoLeitor(int tipo) const;
    quint8 DefinirQuantidadeDigitosCartao(int quantidade) const;
    quint8 HabilitarTeclado(int habilitar, int ecoar) const;
    quint8 ConfigurarLeitor1(int funcao) const;
    quint8 ConfigurarLeitor2(int funcao) const;
    quint8 ConfigurarWiegandDoisLeitores(int habilitar, int exibirMensagem) const;
    quint8 DefinirNumeroCartaoMaster(const QString &numero) const;
    quint8 RegistrarAcessoNegado(int registrar) const;
    quint8 DefinirFuncaoDefaultSensorBiometria(int funcao) const;
    quint8 ReceberDataHoraDadosOnLine(int receber) const;

    // Clock
    quint8 EnviarRelogio(int inner, int dia, int mes, int ano, int hora, int minuto, int segundo) const;

    // Display and signals
    quint8 EnviarMensagemPadraoOnLine(int inner, int flag, const QString &mensagem) const;
    quint8 AcionarBipCurto(int inner) const;
    quint8 AcionarBipLongo(int inner) const;
    quint8 LigarLedVermelho(int inner) const;
    quint8 LigarBackLite(int inner) const;
    quint8 DesligarBackLite(int inner) const;

    // Online data
    quint8 EnviarFormasEntradasOnLine(int inner, int qtdDigitos, int ecoDisplay, int formasEntrada, int tempoTeclado,
                                      int posicaoCursor) const;
    quint8 ReceberDadosOnLine(int inner, DadosOnLine &dados) const;

    // Release
    quint8 LiberarCatracaDoisSentidos(int inner) const;
    quint8 AcionarRele1(int inner) const;
    quint8 AcionarRele2(int inner) const;

    // Offline
    quint8 DefinirMensagemEntradaOffLine(int exibir, const QString &mensagem) const;
    quint8 DefinirMensagemSaidaOffLine(int exibir, const QString &mensagem) const;
    quint8 DefinirMensagemPadraoOffLine(int exibir, const QString &mensagem) const;
    quint8 DefinirMensagemPadraoMudancaOffLine(int exibir, const QString &mensagem) const;
    quint8 DefinirMensagemPadraoMudancaOnLine(int exibir, const QString &mensagem) const;
    quint8 EnviarMensagensOffLine(int inner) const;
    quint8 HabilitarMudancaOnLineOffLine(int modo, int tempo) const;
    quint8 DefinirConfiguracaoTecladoOnLine(int digitos, int ecoDisplay, int tempo, int posicaoCursor) const;
    quint8 DefinirEntradasMudancaOnLine(int formasEntrada) const;
    quint8 DefinirEntradasMudancaOffLine(int teclado, int leitor1, int leitor2, int catraca) const;
    quint8 DefinirEntradasMudancaOffLineComBiometria(int teclado, int leitor1, int leitor2, int verificacao,
                                                     int identificacao) const;
    quint8 EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(int inner) const;

    // Lists
    quint8 DefinirTipoListaAcesso(int tipo) const;
    quint8 InserirUsuarioListaAcesso(const QString &cartao, int valor) const;
    quint8 EnviarListaAcesso(int inner) const;
    quint8 InserirHorarioAcesso(int horario, int dia, int faixa, int hora, int minuto) const;
    quint8 EnviarHorariosAcesso(int inner) const;
    quint8 IncluirUsuarioSemDigitalBio(const QString &usuario) const;
    quint8 IncluirUsuarioSemDigitalBioInnerAcesso(const QString &usuario) const;

    // Tickets
    quint8 ReceberQuantidadeBilhetes(int inner, int &quantidade) const;
    quint8 ColetarBilhete(int inner, Bilhete &bilhete) const;

    // Model
    quint8 ReceberVersaoFirmware(int inner, VersaoFirmware &versao) const;
    quint8 SolicitarModeloBio(int inner) const;
    quint8 SolicitarVersaoBio(int inner) const;
    quint8 ReceberModeloBio(int inner, int tipo, int &modelo) const;
    quint8 ReceberVersaoBio(int inner, int tipo, int &versaoAlta, int &versaoBaixa) const;

private:
    enum class Function;

    template<typename... Args>
    quint8 call(Function function, Args... args) const;

    MakerLibrary::Functions m_functions;
};

} // namespace turnstiles
