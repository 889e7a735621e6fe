/*
 * Wraps the function pointers of Topdata's Inner library in typed methods. functionNames lists the
 * exported names that the MakerLibrary resolves, in the same order as the private Function enum,
 * so an enumerator's value is the index of its pointer in m_functions. Every method forwards to
 * call, which casts that pointer to a function taking exactly the argument types passed and
 * returning unsigned char. Texts go through ansi, and card buffers come back through cardField.
 */
#include "turnstiles/topdata/EasyInner.h"

#include "core/Windows1252.h"

namespace turnstiles {

namespace {

QByteArray ansi(const QString &text)
{
    // Returns a new array each time. The methods pass its constData straight into the call, and
    // the temporary lives until that full expression ends, so the pointer is valid only while the
    // library call runs.
    return core::toWindows1252(text);
}

// A card field as the library fills it: up to its terminating zero.
QByteArray cardField(const char (&buffer)[EasyInner::CardFieldSize])
{
    // qstrnlen stops at CardFieldSize - 1, which is 16. A buffer the library filled without a zero
    // still gives at most 16 characters, and a buffer left zeroed gives an empty array.
    return QByteArray(buffer, int(qstrnlen(buffer, EasyInner::CardFieldSize - 1)));
}

} // namespace

// The order is the contract. Each enumerator must sit at the same position as its name in
// functionNames, because call indexes m_functions with int(function). Adding a function means
// adding it at the same place in both lists.
enum class EasyInner::Function {
    DefinirTipoConexao,
    AbrirPortaComunicacao,
    FecharPortaComunicacao,
    ReceberRelogio,
    PingOnLine,
    EnviarConfiguracoes,
    DefinirPadraoCartao,
    ConfigurarInnerOnLine,
    ConfigurarInnerOffLine,
    ConfigurarAcionamento1,
    ConfigurarAcionamento2,
    ConfigurarTipoLeitor,
    DefinirQuantidadeDigitosCartao,
    HabilitarTeclado,
    ConfigurarLeitor1,
    ConfigurarLeitor2,
    ConfigurarWiegandDoisLeitores,
    DefinirNumeroCartaoMaster,
    RegistrarAcessoNegado,
    DefinirFuncaoDefaultSensorBiometria,
    ReceberDataHoraDadosOnLine,
    EnviarRelogio,
    EnviarMensagemPadraoOnLine,
    AcionarBipCurto,
    AcionarBipLongo,
    LigarLedVermelho,
    LigarBackLite,
    DesligarBackLite,
    EnviarFormasEntradasOnLine,
    ReceberDadosOnLine,
    LiberarCatracaDoisSentidos,
    AcionarRele1,
    AcionarRele2,
    DefinirMensagemEntradaOffLine,
    DefinirMensagemSaidaOffLine,
    DefinirMensagemPadraoOffLine,
    DefinirMensagemPadraoMudancaOffLine,
    DefinirMensagemPadraoMudancaOnLine,
    EnviarMensagensOffLine,
    HabilitarMudancaOnLineOffLine,
    DefinirConfiguracaoTecladoOnLine,
    DefinirEntradasMudancaOnLine,
    DefinirEntradasMudancaOffLine,
    DefinirEntradasMudancaOffLineComBiometria,
    EnviarConfiguracoesMudancaAutomaticaOnLineOffLine,
    DefinirTipoListaAcesso,
    InserirUsuarioListaAcesso,
    EnviarListaAcesso,
    InserirHorarioAcesso,
    EnviarHorariosAcesso,
    IncluirUsuarioSemDigitalBio,
    IncluirUsuarioSemDigitalBioInnerAcesso,
    ReceberQuantidadeBilhetes,
    ColetarBilhete,
    ReceberVersaoFirmware,
    SolicitarModeloBio,
    SolicitarVersaoBio,
    ReceberModeloBio,
    ReceberVersaoBio,
};

const QStringList &EasyInner::functionNames()
{
    // A function-local static, built once on first use and shared by every caller; the constructor
    // compares its size with the resolved functions.
    static const QStringList names = {
        QStringLiteral("DefinirTipoConexao"),
        QStringLiteral("AbrirPortaComunicacao"),
        QStringLiteral("FecharPortaComunicacao"),
        QStringLiteral("ReceberRelogio"),
        QStringLiteral("PingOnLine"),
        QStringLiteral("EnviarConfiguracoes"),
        QStringLiteral("DefinirPadraoCartao"),
        QStringLiteral("ConfigurarInnerOnLine"),
        QStringLiteral("ConfigurarInnerOffLine"),
        QStringLiteral("ConfigurarAcionamento1"),
        QStringLiteral("ConfigurarAcionamento2"),
        QStringLiteral("ConfigurarTipoLeitor"),
        QStringLiteral("DefinirQuantidadeDigitosCartao"),
        QStringLiteral("HabilitarTeclado"),
        QStringLiteral("ConfigurarLeitor1"),
        QStringLiteral("ConfigurarLeitor2"),
        QStringLiteral("ConfigurarWiegandDoisLeitores"),
        QStringLiteral("DefinirNumeroCartaoMaster"),
        QStringLiteral("RegistrarAcessoNegado"),
        QStringLiteral("DefinirFuncaoDefaultSensorBiometria"),
        QStringLiteral("ReceberDataHoraDadosOnLine"),
        QStringLiteral("EnviarRelogio"),
        QStringLiteral("EnviarMensagemPadraoOnLine"),
        QStringLiteral("AcionarBipCurto"),
        QStringLiteral("AcionarBipLongo"),
        QStringLiteral("LigarLedVermelho"),
        QStringLiteral("LigarBackLite"),
        QStringLiteral("DesligarBackLite"),
        QStringLiteral("EnviarFormasEntradasOnLine"),
        QStringLiteral("ReceberDadosOnLine"),
        QStringLiteral("LiberarCatracaDoisSentidos"),
        QStringLiteral("AcionarRele1"),
        QStringLiteral("AcionarRele2"),
        QStringLiteral("DefinirMensagemEntradaOffLine"),
        QStringLiteral("DefinirMensagemSaidaOffLine"),
        QStringLiteral("DefinirMensagemPadraoOffLine"),
        QStringLiteral("DefinirMensagemPadraoMudancaOffLine"),
        QStringLiteral("DefinirMensagemPadraoMudancaOnLine"),
        QStringLiteral("EnviarMensagensOffLine"),
        QStringLiteral("HabilitarMudancaOnLineOffLine"),
        QStringLiteral("DefinirConfiguracaoTecladoOnLine"),
        QStringLiteral("DefinirEntradasMudancaOnLine"),
        QStringLiteral("DefinirEntradasMudancaOffLine"),
        QStringLiteral("DefinirEntradasMudancaOffLineComBiometria"),
        QStringLiteral("EnviarConfiguracoesMudancaAutomaticaOnLineOffLine"),
        QStringLiteral("DefinirTipoListaAcesso"),
        QStringLiteral("InserirUsuarioListaAcesso"),
        QStringLiteral("EnviarListaAcesso"),
        QStringLiteral("InserirHorarioAcesso"),
        QStringLiteral("EnviarHorariosAcesso"),
        QStringLiteral("IncluirUsuarioSemDigitalBio"),
        QStringLiteral("IncluirUsuarioSemDigitalBioInnerAcesso"),
        QStringLiteral("ReceberQuantidadeBilhetes"),
        QStringLiteral("ColetarBilhete"),
        QStringLiteral("ReceberVersaoFirmware"),
        QStringLiteral("SolicitarModeloBio"),
        QStringLiteral("SolicitarVersaoBio"),
        QStringLiteral("ReceberModeloBio"),
        QStringLiteral("ReceberVersaoBio"),
    };
    return names;
}

EasyInner::EasyInner(const MakerLibrary::Functions &functions) : m_functions(functions)
{
    // Only the count is compared, and Q_ASSERT is compiled out in release builds.
    Q_ASSERT(m_functions.size() == functionNames().size());
}

// The signature is built from the deduced argument types, not from a declaration. Each wrapper
// must therefore pass exactly the types the library function takes: ints as int, texts as const
// char *, out-values as int * or char *. A literal of another type would change the pointer type
// used for the call.
template<typename... Args>
quint8 EasyInner::call(Function function, Args... args) const
{
    using Signature = unsigned char (*)(Args...);
    // Nothing checks the cast at run time; the match rests on the two lists and on the argument
    // types at each call site.
    return reinterpret_cast<Signature>(m_functions.at(int(function)))(args...);
}

quint8 EasyInner::DefinirTipoConexao(int tipo) const
{
    // TopdataDriver calls this with 1 before it closes and reopens the port.
    return call(Function::DefinirTipoConexao, tipo);
}

quint8 EasyInner::AbrirPortaComunicacao(int porta) const
{
    return call(Function::AbrirPortaComunicacao, porta);
}

quint8 EasyInner::FecharPortaComunicacao() const
{
    // Takes no Inner number. The driver calls it before opening the port, when the loop ends, and
    // on shut-down.
    return call(Function::FecharPortaComunicacao);
}

quint8 EasyInner::PingOnLine(int inner) const
{
    // The driver's retry rule counts any answer other than 0 as a failure.
    return call(Function::PingOnLine, inner);
}

quint8 EasyInner::EnviarConfiguracoes(int inner) const
{
    return call(Function::EnviarConfiguracoes, inner);
}

quint8 EasyInner::DefinirPadraoCartao(int padrao) const
{
    return call(Function::DefinirPadraoCartao, padrao);
}

quint8 EasyInner::ConfigurarInnerOnLine() const
{
    return call(Function::ConfigurarInnerOnLine);
}

quint8 EasyInner::ConfigurarInnerOffLine() const
{
    return call(Function::ConfigurarInnerOffLine);
}

quint8 EasyInner::ConfigurarAcionamento1(int funcao, int tempo) const
{
    return call(Function::ConfigurarAcionamento1, funcao, tempo);
}

quint8 EasyInner::ConfigurarAcionamento2(int funcao, int tempo) const
{
    return call(Function::ConfigurarAcionamento2, funcao, tempo);
}

quint8 EasyInner::ConfigurarTipoLeitor(int tipo) const
{
    return call(Function::ConfigurarTipoLeitor, tipo);
}

quint8 EasyInner::DefinirQuantidadeDigitosCartao(int quantidade) const
{
    return call(Function::DefinirQuantidadeDigitosCartao, quantidade);
}

quint8 EasyInner::HabilitarTeclado(int habilitar, int ecoar) const
{
    return call(Function::HabilitarTeclado, habilitar, ecoar);
}

quint8 EasyInner::ConfigurarLeitor1(int funcao) const
{
    return call(Function::ConfigurarLeitor1, funcao);
}

quint8 EasyInner::ConfigurarLeitor2(int funcao) const
{
    return call(Function::ConfigurarLeitor2, funcao);
}

quint8 EasyInner::ConfigurarWiegandDoisLeitores(int habilitar, int exibirMensagem) const
{
    return call(Function::ConfigurarWiegandDoisLeitores, habilitar, exibirMensagem);
}

quint8 EasyInner::DefinirNumeroCartaoMaster(const QString &numero) const
{
    // The number goes as Windows-1252 bytes behind a zero-terminated pointer, valid only during
    // the call.
    return call(Function::DefinirNumeroCartaoMaster, ansi(numero).constData());
}

quint8 EasyInner::RegistrarAcessoNegado(int registrar) const
{
    return call(Function::RegistrarAcessoNegado, registrar);
}

quint8 EasyInner::DefinirFuncaoDefaultSensorBiometria(int funcao) const
{
    return call(Function::DefinirFuncaoDefaultSensorBiometria, funcao);
}

quint8 EasyInner::ReceberDataHoraDadosOnLine(int receber) const
{
    return call(Function::ReceberDataHoraDadosOnLine, receber);
}

quint8 EasyInner::EnviarRelogio(int inner, int dia, int mes, int ano, int hora, int minuto, int segundo) const
{
    // The Inner number first, then seven values by value in day, month, year, hour, minute, second
    // order.
    return call(Function::EnviarRelogio, inner, dia, mes, ano, hora, minuto, segundo);
}

quint8 EasyInner::EnviarMensagemPadraoOnLine(int inner, int flag, const QString &mensagem) const
{
    // Inner and flag by value, then the text pointer, which dies with its temporary once the call
    // returns.
    return call(Function::EnviarMensagemPadraoOnLine, inner, flag, ansi(mensagem).constData());
}

quint8 EasyInner::AcionarBipCurto(int inner) const
{
    return call(Function::AcionarBipCurto, inner);
}

quint8 EasyInner::AcionarBipLongo(int inner) const
{
    return call(Function::AcionarBipLongo, inner);
}

quint8 EasyInner::LigarLedVermelho(int inner) const
{
    return call(Function::LigarLedVermelho, inner);
}

quint8 EasyInner::LigarBackLite(int inner) const
{
    return call(Function::LigarBackLite, inner);
}

quint8 EasyInner::DesligarBackLite(int inner) const
{
    return call(Function::DesligarBackLite, inner);
}

quint8 EasyInner::EnviarFormasEntradasOnLine(int inner, int qtdDigitos, int ecoDisplay, int formasEntrada,
                                             int tempoTeclado, int posicaoCursor) const
{
    // Six ints, all by value; the parameter order is the order in which the library receives them.
    return call(Function::EnviarFormasEntradasOnLine, inner, qtdDigitos, ecoDisplay, formasEntrada, tempoTeclado,
                posicaoCursor);
}

quint8 EasyInner::LiberarCatracaDoisSentidos(int inner) const
{
    return call(Function::LiberarCatracaDoisSentidos, inner);
}

quint8 EasyInner::AcionarRele1(int inner) const
{
    return call(Function::AcionarRele1, inner);
}

quint8 EasyInner::AcionarRele2(int inner) const
{
    return call(Function::AcionarRele2, inner);
}

quint8 EasyInner::DefinirMensagemEntradaOffLine(int exibir, const QString &mensagem) const
{
    // All five offline-message setters share this shape: a display flag, then the Windows-1252
    // text.
    return call(Function::DefinirMensagemEntradaOffLine, exibir, ansi(mensagem).constData());
}

quint8 EasyInner::DefinirMensagemSaidaOffLine(int exibir, const QString &mensagem) const
{
    return call(Function::DefinirMensagemSaidaOffLine, exibir, ansi(mensagem).constData());
}

quint8 EasyInner::DefinirMensagemPadraoOffLine(int exibir, const QString &mensagem) const
{
    return call(Function::DefinirMensagemPadraoOffLine, exibir, ansi(mensagem).constData());
}

quint8 EasyInner::DefinirMensagemPadraoMudancaOffLine(int exibir, const QString &mensagem) const
{
    return call(Function::DefinirMensagemPadraoMudancaOffLine, exibir, ansi(mensagem).constData());
}

quint8 EasyInner::DefinirMensagemPadraoMudancaOnLine(int exibir, const QString &mensagem) const
{
    return call(Function::DefinirMensagemPadraoMudancaOnLine, exibir, ansi(mensagem).constData());
}

quint8 EasyInner::EnviarMensagensOffLine(int inner) const
{
    return call(Function::EnviarMensagensOffLine, inner);
}

quint8 EasyInner::HabilitarMudancaOnLineOffLine(int modo, int tempo) const
{
    return call(Function::HabilitarMudancaOnLineOffLine, modo, tempo);
}

quint8 EasyInner::DefinirConfiguracaoTecladoOnLine(int digitos, int ecoDisplay, int tempo, int posicaoCursor) const
{
    return call(Function::DefinirConfiguracaoTecladoOnLine, digitos, ecoDisplay, tempo, posicaoCursor);
}

quint8 EasyInner::DefinirEntradasMudancaOnLine(int formasEntrada) const
{
    return call(Function::DefinirEntradasMudancaOnLine, formasEntrada);
}

quint8 EasyInner::DefinirEntradasMudancaOffLine(int teclado, int leitor1, int leitor2, int catraca) const
{
    // Four ints by value, keypad first, then the two readers and the turnstile.
    return call(Function::DefinirEntradasMudancaOffLine, teclado, leitor1, leitor2, catraca);
}

quint8 EasyInner::DefinirEntradasMudancaOffLineComBiometria(int teclado, int leitor1, int leitor2, int verificacao,
                                                            int identificacao) const
{
    return call(Function::DefinirEntradasMudancaOffLineComBiometria, teclado, leitor1, leitor2, verificacao,
                identificacao);
}

quint8 EasyInner::EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(int inner) const
{
    return call(Function::EnviarConfiguracoesMudancaAutomaticaOnLineOffLine, inner);
}

quint8 EasyInner::DefinirTipoListaAcesso(int tipo) const
{
    return call(Function::DefinirTipoListaAcesso, tipo);
}

quint8 EasyInner::InserirUsuarioListaAcesso(const QString &cartao, int valor) const
{
    // Here the text comes first and the int second, the reverse of the message setters.
    return call(Function::InserirUsuarioListaAcesso, ansi(cartao).constData(), valor);
}

quint8 EasyInner::EnviarListaAcesso(int inner) const
{
    return call(Function::EnviarListaAcesso, inner);
}

quint8 EasyInner::InserirHorarioAcesso(int horario, int dia, int faixa, int hora, int minuto) const
{
    // Five ints: schedule, day, range, hour, minute.
    return call(Function::InserirHorarioAcesso, horario, dia, faixa, hora, minuto);
}

quint8 EasyInner::EnviarHorariosAcesso(int inner) const
{
    return call(Function::EnviarHorariosAcesso, inner);
}

quint8 EasyInner::IncluirUsuarioSemDigitalBio(const QString &usuario) const
{
    // The user text is converted like the card number and passed as a single const char *.
    return call(Function::IncluirUsuarioSemDigitalBio, ansi(usuario).constData());
}

quint8 EasyInner::IncluirUsuarioSemDigitalBioInnerAcesso(const QString &usuario) const
{
    return call(Function::IncluirUsuarioSemDigitalBioInnerAcesso, ansi(usuario).constData());
}

quint8 EasyInner::ReceberQuantidadeBilhetes(int inner, int &quantidade) const
{
    // &quantidade hands the library an int * into the caller's variable.
    return call(Function::ReceberQuantidadeBilhetes, inner, &quantidade);
}

quint8 EasyInner::SolicitarModeloBio(int inner) const
{
    // Only asks; the answer is read later with ReceberModeloBio, and the header's Pending value
    // marks a reply not yet there.
    return call(Function::SolicitarModeloBio, inner);
}

quint8 EasyInner::SolicitarVersaoBio(int inner) const
{
    return call(Function::SolicitarVersaoBio, inner);
}

quint8 EasyInner::ReceberModeloBio(int inner, int tipo, int &modelo) const
{
    // tipo goes by value, and the model comes back through an int pointer.
    return call(Function::ReceberModeloBio, inner, tipo, &modelo);
}

quint8 EasyInner::ReceberVersaoBio(int inner, int tipo, int &versaoAlta, int &versaoBaixa) const
{
    // The high and low parts come back through two pointers, in that order.
    return call(Function::ReceberVersaoBio, inner, tipo, &versaoAlta, &versaoBaixa);
}
quint8 EasyInner::ReceberRelogio(int inner, int &dia, int &mes, int &ano, int &hora, int &minuto, int &segundo) const
{
    // Six out-pointers in the same order EnviarRelogio takes its values; the driver's connection
    // test discards them.
    return call(Function::ReceberRelogio, inner, &dia, &mes, &ano, &hora, &minuto, &segundo);
}

quint8 EasyInner::ReceberDadosOnLine(int inner, DadosOnLine &dados) const
{
    // Zero-filled, so cardField finds a terminator even if the library writes nothing into it.
    char cartao[CardFieldSize] = {};
    // The card buffer goes third, between the two code bytes and the six time fields; the library
    // writes into the CardFieldSize bytes it points to.
    const quint8 result =
        call(Function::ReceberDadosOnLine, inner, &dados.origem, &dados.complemento, static_cast<char *>(cartao),
             &dados.dia, &dados.mes, &dados.ano, &dados.hora, &dados.minuto, &dados.segundo);
    // Copied out whatever result says, so after a failure cartao holds what the buffer holds,
    // empty when it was left untouched.
    dados.cartao = cardField(cartao);
    return result;
}

quint8 EasyInner::ColetarBilhete(int inner, Bilhete &bilhete) const
{
    char cartao[CardFieldSize] = {};
    // Here the card buffer is the last argument, after the type and five time fields; there is no
    // seconds field.
    const quint8 result = call(Function::ColetarBilhete, inner, &bilhete.tipo, &bilhete.dia, &bilhete.mes, &bilhete.ano,
                               &bilhete.hora, &bilhete.minuto, static_cast<char *>(cartao));
    bilhete.cartao = cardField(cartao);
    return result;
}

quint8 EasyInner::ReceberVersaoFirmware(int inner, VersaoFirmware &versao) const
{
    // The five values go as five int pointers into the array, valores + 4 being the last.
    int *valores = versao.valores;
    return call(Function::ReceberVersaoFirmware, inner, &versao.modelo, valores, valores + 1, valores + 2, valores + 3,
                valores + 4);
}

} // namespace turnstiles
