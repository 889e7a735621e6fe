#include "turnstiles/topdata/TopdataDriver.h"

#include "core/Clock.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTarget.h"
#include "turnstiles/PersonLookup.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include <QScopeGuard>

namespace turnstiles {

namespace {

const QString PollingProcedure = QStringLiteral("PASSO_ESTADO_POLLING");

// What the look-ups made of K: a person code for a card of a member or a staff user, else K
// as a PIN; found when any look-up had a row.
struct Identification
{
    QString code;
    bool found = false;
    bool card = false;
};

bool hasRow(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

Identification identify(const CardRead &card, bool secondDatabase)
{
    const QVariant member =
        core::queryValue(QStringLiteral("SELECT Codigo FROM alunos WHERE controle = ? LIMIT 1"), {card.key()});
    if (hasRow(member))
        return {personCode(QStringLiteral("A"), member), true, true};
    const QVariant user =
        core::queryValue(QStringLiteral("SELECT \"código\" FROM \"Usuário\" WHERE controle = ? LIMIT 1"), {card.key()});
    if (hasRow(user))
        return {personCode(QStringLiteral("U"), user), true, true};
    const bool pin = secondDatabase
                     && hasRow(core::queryValue(QStringLiteral("SELECT \"código\" FROM acesso WHERE senha = ? LIMIT 1"),
                                                {card.pin()}));
    return {card.pin(), pin, false};
}

} // namespace

// 8: reads what the Inner has; a card goes to the decision, an event resends the display and
// entry modes, silence brings a ping.
void TopdataDriver::PASSO_ESTADO_POLLING()
{
    status(QStringLiteral(" estado de polling..."));
    receberDadosOnLine([this](const EasyInner::DadosOnLine *dados) {
        if (!dados) {
            pingAfterSilence();
            return;
        }
        const int evento = dados->complemento;
        if (evento == 5 || evento == 6 || evento == 'A' || evento == '*') {
            succeeded(EstadoInner::EnviarMensagemPadrao);
            return;
        }
        trapPolling([&] { cardRead(*dados); });
    });
}

void TopdataDriver::cardRead(const EasyInner::DadosOnLine &dados)
{
    const CardRead card = readCard(dados.cartao, m_inner.QtdDigitosCartao);
    if (card.kind == CardRead::Kind::Zero) {
        denyOnDisplay({QStringLiteral("PRONTO"), QStringLiteral("PARA USO")});
        return;
    }
    if (card.kind == CardRead::Kind::Unreadable) {
        const QString shown = core::maskAllButLast(card.text, 2);
        core::logError(PollingProcedure, QStringLiteral("cartão ilegível {%1}").arg(shown));
        m_parts.screen.MostraMensagem(QStringLiteral("SENHA INVÁLIDA {%1}").arg(shown));
        denyOnDisplay({QStringLiteral("SENHA"), QStringLiteral("INVALIDA")});
        return;
    }
    // Decided after the pass, so that the Inner is served while it is: a card read meanwhile is
    // refused on the Inner, and the decision under way keeps its display lines.
    m_handOff.take([this, card] { trapPolling([&] { handOver(card); }); },
                   [this] {
                       denyOnDisplay({QStringLiteral("ACESSO"), QStringLiteral("NEGADO")});
                   });
}

void TopdataDriver::trapPolling(const std::function<void()> &work)
{
    try {
        work();
    } catch (const core::DatabaseError &error) {
        pollingFailed(error.number(), error.description());
    } catch (const std::exception &error) {
        pollingFailed(InvalidProcedureCall, QString::fromLocal8Bit(error.what()));
    }
}

// The card is looked up in the open database and handed over; with a second database, one
// not found is looked up and handed over there too. The main database is open again after.
void TopdataDriver::handOver(const CardRead &card)
{
    core::Screen &screen = m_parts.screen;
    core::SharedDatabase &database = m_parts.database;
    const bool secondDatabase = database.SegundoBancoAtivo();
    const auto backToMain = qScopeGuard([&] {
        if (secondDatabase)
            database.TrocaBancoDeDados(true, screen);
    });
    Identification identification = identify(card, secondDatabase);
    m_releaseFailed = false;
    screen.setLabel(core::Screen::Label::Leitor, sensorLabel(card, !identification.card));
    screen.MostraMensagem(QStringLiteral("INFO ") + QString(card.number.size(), QLatin1Char('*')));
    bool released = m_parts.pinBox.handOver(identification.code, this).released;
    if (!released && secondDatabase && !identification.found && !database.SegundoBancoAberto()) {
        database.TrocaBancoDeDados(false, screen);
        identification = identify(card, secondDatabase);
        released = m_parts.pinBox.handOver(identification.code, this).released;
    }
    if (released || m_releaseFailed)
        return; // the release's answer, or its failure, moves the Inner on
    if (secondDatabase && !identification.found)
        denyOnDisplay({core::maskAllButLast(card.key(), 2), QStringLiteral("NAO LOCALIZADO")});
    else
        denyOnDisplay(m_parts.context.mensagemCatraca());
}

void TopdataDriver::denyOnDisplay(const std::array<QString, 2> &lines)
{
    m_denialLines = lines;
    m_inner.Estado = EstadoInner::EnviarMensagemAcessoNegado;
}

// The release went with the person's lines on the display; they make way for the failure.
void TopdataDriver::releaseFailedOnDisplay()
{
    m_releaseFailed = true;
    denyOnDisplay({QStringLiteral("CATRACA NÃO"), QStringLiteral("LIBERADA")});
}

// The state stays as it was.
void TopdataDriver::pollingFailed(int number, const QString &text)
{
    core::logError(PollingProcedure, text, number);
    m_parts.screen.MostraMensagem(
        QStringLiteral("%1 - %2 na linha 0 em %3").arg(QString::number(number), text, PollingProcedure));
}

// Reached once LiberarCatracaDoisSentidos answers 0 within the release bound. The loop starts
// no pass while the release is out; a release not started by the bound is withdrawn. One that
// failed shows its failure on the Inner.
void TopdataDriver::release(const devices::ReleaseRequest &request)
{
    const bool connecting = m_inner.Estado == EstadoInner::Conectar || m_inner.Estado == EstadoInner::Reconectar;
    if (!m_library.isLoaded() || !m_loopRunning || connecting)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação não enviada: inner topdata não conectado"));
    status(QStringLiteral(" libera giro da catraca..."));
    ++m_stepsOut;
    const std::optional<quint8> result = m_library.command<quint8>(
        [inner = m_easyInner,
         work = releaseWork(request.text.isEmpty() ? request.displayLines[0] + request.displayLines[1]
                                                   : request.text)] { return work(*inner); },
        [numero = m_inner.Numero](quint8 late) {
            core::logError(QStringLiteral("LiberaAcesso"),
                           QStringLiteral("inner %1: LiberarCatracaDoisSentidos respondeu %2 depois do limite de %3 "
                                          "ms; a liberação não foi registrada")
                               .arg(numero)
                               .arg(late)
                               .arg(handoff::ReleaseBound::ms()));
        });
    stepEnded([this, result] { releaseAnswered(result.value_or(Failed)); });
    if (result != 0)
        releaseFailedOnDisplay();
    if (!result)
        throw core::StationError(core::ErrorNumber::None,
                                 QStringLiteral("liberação sem resposta: inner %1 não respondeu em %2 ms")
                                     .arg(m_inner.Numero)
                                     .arg(handoff::ReleaseBound::ms()));
    if (*result != 0)
        throw core::StationError(
            core::ErrorNumber::None,
            QStringLiteral("liberação recusada: LiberarCatracaDoisSentidos do inner %1 respondeu %2")
                .arg(m_inner.Numero)
                .arg(*result));
}

// The text and the release go as one call, made after any call under way. A failure counts
// like the other states' but starts the reconnect with Tentativas at 0.
void TopdataDriver::PASSO_LIBERA_GIRO_CATRACA(const QString &texto32)
{
    if (!m_library.isLoaded())
        return;
    status(QStringLiteral(" libera giro da catraca..."));
    call(releaseWork(texto32), [this](quint8 result) { releaseAnswered(result); });
}

std::function<quint8(const EasyInner &)> TopdataDriver::releaseWork(const QString &texto32) const
{
    return [numero = m_inner.Numero, text = releaseDisplay(texto32)](const EasyInner &easyInner) {
        easyInner.EnviarMensagemPadraoOnLine(numero, 0, text);
        const quint8 result = easyInner.LiberarCatracaDoisSentidos(numero);
        if (result == 0)
            easyInner.AcionarBipCurto(numero);
        return result;
    };
}

void TopdataDriver::releaseAnswered(quint8 result)
{
    if (result == 0) {
        m_inner.TempoUltimaComunicacao = core::Clock::now();
        m_contadorAguardaGiro = 0;
        succeeded(EstadoInner::AguardaGiroCatraca);
        return;
    }
    if (m_inner.Tentativas >= 3) {
        m_inner.Tentativas = 0;
        m_inner.Estado = EstadoInner::Reconectar;
    }
    ++m_inner.Tentativas;
}

void TopdataDriver::defaultRelease()
{
    PASSO_LIBERA_GIRO_CATRACA({});
}

// 10: the turn, or as many passes of this state as the setting names.
void TopdataDriver::PASSO_ESTADO_AGUARDA_GIRO_CATRACA()
{
    status(QStringLiteral(" aguardando giro da catraca ... %1").arg(m_contadorAguardaGiro));
    ++m_contadorAguardaGiro;
    receberDadosOnLine([this](const EasyInner::DadosOnLine *dados) {
        if (dados || m_contadorAguardaGiro >= turnstiles::key::TopdataTurnWaitPasses.value())
            m_inner.Estado = EstadoInner::EnviarMensagemPadrao;
        else
            pingAfterSilence();
    });
}

} // namespace turnstiles
