#include "turnstiles/topdata/EasyInner.h"

#include "fakes/topdata/TopdataPeer.h"

#include <gtest/gtest.h>

using turnstiles::EasyInner;

namespace {

class EasyInnerTest : public ::testing::Test
{
protected:
    EasyInnerTest()
    {
        // A failed load is reported with the library's error text, and because this is EXPECT
        // rather than ASSERT the test bodies still run afterwards.
        EXPECT_TRUE(library.load(fakes::TopdataPeer::file(), EasyInner::functionNames()))
            << library.errorString().toStdString();
    }

    fakes::TopdataPeer standIn;
    turnstiles::MakerLibrary library;
};

// Each method reaches the library function of its own name with its arguments in order. Texts
// go as Windows-1252, which the journal reads back as Latin-1: the two agree on "ç" and "ã".
TEST_F(EasyInnerTest, EveryFunctionIsCalledByItsNameWithItsArguments)
{
    const EasyInner inner(library.functions());
    // These are out-arguments only; their values are not checked here, and the same ints are
    // reused across calls.
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    EasyInner::DadosOnLine dados;
    EasyInner::Bilhete bilhete;
    EasyInner::VersaoFirmware versao;
    inner.DefinirTipoConexao(1);
    inner.AbrirPortaComunicacao(3570);
    inner.FecharPortaComunicacao();
    // ReceberRelogio journals only its first argument because the six references are out-values.
    // The structures passed to ReceberDadosOnLine, ColetarBilhete and ReceberVersaoFirmware below
    // are left out of the journal the same way.
    inner.ReceberRelogio(1, a, b, c, d, e, f);
    inner.PingOnLine(2);
    inner.EnviarConfiguracoes(3);
    inner.DefinirPadraoCartao(4);
    inner.ConfigurarInnerOnLine();
    inner.ConfigurarInnerOffLine();
    inner.ConfigurarAcionamento1(5, 6);
    inner.ConfigurarAcionamento2(7, 8);
    inner.ConfigurarTipoLeitor(9);
    inner.DefinirQuantidadeDigitosCartao(10);
    inner.HabilitarTeclado(11, 12);
    inner.ConfigurarLeitor1(13);
    inner.ConfigurarLeitor2(14);
    inner.ConfigurarWiegandDoisLeitores(15, 16);
    inner.DefinirNumeroCartaoMaster(QStringLiteral("17"));
    inner.RegistrarAcessoNegado(18);
    inner.DefinirFuncaoDefaultSensorBiometria(19);
    inner.ReceberDataHoraDadosOnLine(20);
    inner.EnviarRelogio(1, 21, 3, 26, 10, 5, 9);
    inner.EnviarMensagemPadraoOnLine(1, 22, QStringLiteral("Joção"));
    inner.AcionarBipCurto(23);
    inner.AcionarBipLongo(24);
    inner.LigarLedVermelho(25);
    inner.LigarBackLite(26);
    inner.DesligarBackLite(27);
    inner.EnviarFormasEntradasOnLine(1, 14, 1, 101, 15, 17);
    inner.ReceberDadosOnLine(28, dados);
    inner.LiberarCatracaDoisSentidos(29);
    inner.AcionarRele1(30);
    inner.AcionarRele2(31);
    inner.DefinirMensagemEntradaOffLine(1, QStringLiteral("e"));
    inner.DefinirMensagemSaidaOffLine(2, QStringLiteral("s"));
    inner.DefinirMensagemPadraoOffLine(3, QStringLiteral("p"));
    inner.DefinirMensagemPadraoMudancaOffLine(4, QStringLiteral("off"));
    inner.DefinirMensagemPadraoMudancaOnLine(5, QStringLiteral("on"));
    inner.EnviarMensagensOffLine(32);
    inner.HabilitarMudancaOnLineOffLine(2, 10);
    inner.DefinirConfiguracaoTecladoOnLine(14, 1, 5, 17);
    inner.DefinirEntradasMudancaOnLine(101);
    inner.DefinirEntradasMudancaOffLine(1, 2, 3, 4);
    inner.DefinirEntradasMudancaOffLineComBiometria(1, 3, 0, 5, 6);
    inner.EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(33);
    inner.DefinirTipoListaAcesso(34);
    inner.InserirUsuarioListaAcesso(QStringLiteral("804719"), 101);
    inner.EnviarListaAcesso(35);
    inner.InserirHorarioAcesso(1, 2, 3, 8, 0);
    inner.EnviarHorariosAcesso(36);
    inner.IncluirUsuarioSemDigitalBio(QStringLiteral("6931"));
    inner.IncluirUsuarioSemDigitalBioInnerAcesso(QStringLiteral("6285"));
    inner.ReceberQuantidadeBilhetes(37, a);
    inner.ColetarBilhete(38, bilhete);
    inner.ReceberVersaoFirmware(39, versao);
    inner.SolicitarModeloBio(40);
    inner.SolicitarVersaoBio(41);
    // The second argument of the Bio receivers is journalled while the trailing references are
    // not, which gives "ReceberModeloBio(42, 0)".
    inner.ReceberModeloBio(42, 0, a);
    inner.ReceberVersaoBio(43, 0, a, b);

    const QStringList expected = {
        "DefinirTipoConexao(1)",
        "AbrirPortaComunicacao(3570)",
        "FecharPortaComunicacao()",
        "ReceberRelogio(1)",
        "PingOnLine(2)",
        "EnviarConfiguracoes(3)",
        "DefinirPadraoCartao(4)",
        "ConfigurarInnerOnLine()",
        "ConfigurarInnerOffLine()",
        "ConfigurarAcionamento1(5, 6)",
        "ConfigurarAcionamento2(7, 8)",
        "ConfigurarTipoLeitor(9)",
        "DefinirQuantidadeDigitosCartao(10)",
        "HabilitarTeclado(11, 12)",
        "ConfigurarLeitor1(13)",
        "ConfigurarLeitor2(14)",
        "ConfigurarWiegandDoisLeitores(15, 16)",
        "DefinirNumeroCartaoMaster(\"17\")",
        "RegistrarAcessoNegado(18)",
        "DefinirFuncaoDefaultSensorBiometria(19)",
        "ReceberDataHoraDadosOnLine(20)",
        "EnviarRelogio(1, 21, 3, 26, 10, 5, 9)",
        "EnviarMensagemPadraoOnLine(1, 22, \"Joção\")",
        "AcionarBipCurto(23)",
        "AcionarBipLongo(24)",
        "LigarLedVermelho(25)",
        "LigarBackLite(26)",
        "DesligarBackLite(27)",
        "EnviarFormasEntradasOnLine(1, 14, 1, 101, 15, 17)",
        "ReceberDadosOnLine(28)",
        "LiberarCatracaDoisSentidos(29)",
        "AcionarRele1(30)",
        "AcionarRele2(31)",
        "DefinirMensagemEntradaOffLine(1, \"e\")",
        "DefinirMensagemSaidaOffLine(2, \"s\")",
        "DefinirMensagemPadraoOffLine(3, \"p\")",
        "DefinirMensagemPadraoMudancaOffLine(4, \"off\")",
        "DefinirMensagemPadraoMudancaOnLine(5, \"on\")",
        "EnviarMensagensOffLine(32)",
        "HabilitarMudancaOnLineOffLine(2, 10)",
        "DefinirConfiguracaoTecladoOnLine(14, 1, 5, 17)",
        "DefinirEntradasMudancaOnLine(101)",
        "DefinirEntradasMudancaOffLine(1, 2, 3, 4)",
        "DefinirEntradasMudancaOffLineComBiometria(1, 3, 0, 5, 6)",
        "EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(33)",
        "DefinirTipoListaAcesso(34)",
        "InserirUsuarioListaAcesso(\"804719\", 101)",
        "EnviarListaAcesso(35)",
        "InserirHorarioAcesso(1, 2, 3, 8, 0)",
        "EnviarHorariosAcesso(36)",
        "IncluirUsuarioSemDigitalBio(\"6931\")",
        "IncluirUsuarioSemDigitalBioInnerAcesso(\"6285\")",
        "ReceberQuantidadeBilhetes(37)",
        "ColetarBilhete(38)",
        "ReceberVersaoFirmware(39)",
        "SolicitarModeloBio(40)",
        "SolicitarVersaoBio(41)",
        "ReceberModeloBio(42, 0)",
        "ReceberVersaoBio(43, 0)",
    };
    // The list has one row per name in functionNames, so a wrapped function added to that list
    // without a call here changes the size and fails.
    EXPECT_EQ(expected.size(), EasyInner::functionNames().size());
    // The journal must match call by call, so a method reaching the wrong function or passing its
    // arguments out of order fails here.
    EXPECT_EQ(standIn.journal(), expected);
}

TEST_F(EasyInnerTest, OutValuesAndTheCardFieldComeBack)
{
    const EasyInner inner(library.functions());
    // Queues one online read with origem 1, complemento 65 and a sixteen-character card; the first
    // ReceberDadosOnLine consumes it.
    standIn.pushOnline(1, 65, "00000012345678AB");
    // The ticket fields come back one to one, year included as the four digits 2026, in the order
    // tipo, dia, mes, ano, hora, minuto.
    standIn.pushTicket(2, 9, 3, 2026, 7, 45, "000000000804719");
    // firmware(14, 1) surfaces as modelo 14 and as the fifth element of valores.
    standIn.firmware(14, 1);

    EasyInner::DadosOnLine dados;
    EXPECT_EQ(inner.ReceberDadosOnLine(1, dados), 0);
    EXPECT_EQ(dados.origem, 1);
    EXPECT_EQ(dados.complemento, 65);
    EXPECT_EQ(dados.cartao, QByteArray("00000012345678AB"));
    // The check after this one shows that a failed read leaves cartao empty rather than keeping
    // the previous card.
    EXPECT_EQ(inner.ReceberDadosOnLine(1, dados), 1); // nothing more to read
    EXPECT_EQ(dados.cartao, QByteArray());

    EasyInner::Bilhete bilhete;
    EXPECT_EQ(inner.ColetarBilhete(1, bilhete), 0);
    EXPECT_EQ(QList<int>({bilhete.tipo, bilhete.dia, bilhete.mes, bilhete.ano, bilhete.hora, bilhete.minuto}),
              QList<int>({2, 9, 3, 2026, 7, 45}));
    EXPECT_EQ(bilhete.cartao, QByteArray("000000000804719"));

    EasyInner::VersaoFirmware versao;
    EXPECT_EQ(inner.ReceberVersaoFirmware(1, versao), 0);
    EXPECT_EQ(versao.modelo, 14);
    EXPECT_EQ(versao.valores[4], 1);
}

} // namespace
