/*
 * Wraps the component's exported functions, held in the order of functionNames, as typed calls.
 * The wrapper turns QString arguments into Windows-1252 bytes, except IniciaLog's file name, which
 * uses the local 8-bit encoding. ComunicadorEvents turns the component's raw callbacks into
 * events. Each callback decodes its text and then posts a closure that runs the matching handler
 * on the receiver's thread. A mutex guards the receiver pointer, so detach and post exclude each
 * other, and nothing is posted after detach.
 */
#include "turnstiles/tupa/Comunicador.h"

#include "core/Windows1252.h"

#include <QMetaObject>
#include <QPointer>

namespace turnstiles {

namespace {

// These are positions in functionNames and in m_functions. bound indexes by them, so this order
// must match that list entry for entry.
enum ComunicadorFunction {
    CriaFunction,
    LiberaFunction,
    RegistraEventosFunction,
    IniciaLogFunction,
    LocalizaEquipamentoFunction,
    AdicionaFunction,
    ConectaFunction,
    RespondeSolicitacaoFunction,
    LiberaManualFunction,
};

// A null pointer from the component becomes an empty QString instead of being decoded.
QString text(const char *value)
{
    return value ? core::fromWindows1252(QByteArray(value)) : QString();
}

} // namespace

const QStringList &Comunicador::functionNames()
{
    // The list is built once on first use. Its order is what ComunicadorFunction indexes into.
    static const QStringList names = {
        QStringLiteral("ComunicadorCria"),
        QStringLiteral("ComunicadorLibera"),
        QStringLiteral("ComunicadorRegistraEventos"),
        QStringLiteral("IniciaLog"),
        QStringLiteral("LocalizaEquipamento"),
        QStringLiteral("Adiciona"),
        QStringLiteral("Conecta"),
        QStringLiteral("RespondeSolicitacao"),
        QStringLiteral("LiberaManual"),
    };
    return names;
}

Comunicador::Comunicador(const MakerLibrary::Functions &functions) : m_functions(functions)
{
    // Only the count is checked, and only in builds where Q_ASSERT is active.
    Q_ASSERT(m_functions.size() == functionNames().size());
}

namespace {

template<typename Signature>
Signature *bound(const MakerLibrary::Functions &functions, ComunicadorFunction which)
{
    // at() fetches the entry stored at the enum's position. The entry at that position must have
    // Signature's type, since the cast assumes it.
    return reinterpret_cast<Signature *>(functions.at(which));
}

} // namespace

void *Comunicador::Cria() const
{
    return bound<comunicador::ComunicadorCria>(m_functions, CriaFunction)();
}

void Comunicador::Libera(void *com) const
{
    bound<comunicador::ComunicadorLibera>(m_functions, LiberaFunction)(com);
}

void Comunicador::RegistraEventos(void *com, const ComunicadorEventos *eventos, void *contexto) const
{
    bound<comunicador::ComunicadorRegistraEventos>(m_functions, RegistraEventosFunction)(com, eventos, contexto);
}

int Comunicador::IniciaLog(void *com, const QString &arquivo) const
{
    // Unlike the other text arguments, the file name is sent in the local 8-bit encoding.
    return bound<comunicador::IniciaLog>(m_functions, IniciaLogFunction)(com, arquivo.toLocal8Bit().constData());
}

int Comunicador::LocalizaEquipamento(void *com, const QString &numero) const
{
    return bound<comunicador::LocalizaEquipamento>(m_functions, LocalizaEquipamentoFunction)(
        com, core::toWindows1252(numero).constData());
}

int Comunicador::Adiciona(void *com, const QString &numero, const QString &descricao, int valor, int &indice) const
{
    // indice is passed by address, so the member writes its value straight into the caller's
    // variable.
    return bound<comunicador::Adiciona>(m_functions, AdicionaFunction)(
        com, core::toWindows1252(numero).constData(), core::toWindows1252(descricao).constData(), valor, &indice);
}

int Comunicador::Conecta(void *com, int indice, const QString &senha) const
{
    return bound<comunicador::Conecta>(m_functions, ConectaFunction)(com, indice,
                                                                     core::toWindows1252(senha).constData());
}

// The status the member fills is not read.
int Comunicador::RespondeSolicitacao(void *com, int indice, int operacao, int valor, const QString &linha1,
                                     const QString &linha2, int tempo) const
{
    int status = 0;
    return bound<comunicador::RespondeSolicitacao>(m_functions, RespondeSolicitacaoFunction)(
        com, indice, operacao, valor, core::toWindows1252(linha1).constData(), core::toWindows1252(linha2).constData(),
        tempo, &status);
}

int Comunicador::LiberaManual(void *com, int indice, int operacao, const QString &linha1, const QString &linha2,
                              int tempo) const
{
    return bound<comunicador::LiberaManual>(m_functions, LiberaManualFunction)(
        com, indice, operacao, core::toWindows1252(linha1).constData(), core::toWindows1252(linha2).constData(), tempo);
}

// The aggregate follows the order of ComunicadorEventos' fields. Text is copied into QStrings
// inside each callback, so the queued closures hold no pointer into the component's buffers.
const ComunicadorEventos ComunicadorEvents::Callbacks = {
    [](void *contexto, const char *, int, const char *numeroCracha, int, int, const char *, int) {
        const QString cracha = text(numeroCracha);
        // contexto is the ComunicadorEvents registered alongside these callbacks. Of the
        // arguments, only the badge number is kept.
        static_cast<ComunicadorEvents *>(contexto)->post(
            [cracha](const Handlers &handlers) { handlers.OnSolicitarAcesso(cracha); });
    },
    [](void *contexto, const char *, int) {
        static_cast<ComunicadorEvents *>(contexto)->post([](const Handlers &handlers) { handlers.OnDesconecta(); });
    },
    [](void *contexto, const char *classeExcecao, const char *msgExcecao) {
        const QString classe = text(classeExcecao);
        const QString mensagem = text(msgExcecao);
        static_cast<ComunicadorEvents *>(contexto)->post(
            [classe, mensagem](const Handlers &handlers) { handlers.OnExcecao(classe, mensagem); });
    },
    // OnStatusAcesso: nothing to do.
    [](void *, const char *, int, int) {},
};

ComunicadorEvents::ComunicadorEvents(QObject &receiver, Handlers handlers)
    : m_receiver(&receiver)
    , m_handlers(std::move(handlers))
{
}

void ComunicadorEvents::detach()
{
    const std::lock_guard lock(m_mutex);
    // After this, post drops new events. Closures already queued still run while the receiver
    // exists.
    m_receiver = nullptr;
}

// Queued to the receiver: a receiver gone meanwhile takes its queued events with it.
void ComunicadorEvents::post(std::function<void(const Handlers &)> event)
{
    // The lock is held through invokeMethod, so detach cannot clear m_receiver between the check
    // and the queueing.
    const std::lock_guard lock(m_mutex);
    if (!m_receiver)
        return;
    QMetaObject::invokeMethod(
        m_receiver,
        [this, receiver = QPointer<QObject>(m_receiver), event = std::move(event)] {
            if (receiver)
                event(m_handlers);
        },
        Qt::QueuedConnection);
}

} // namespace turnstiles
