#pragma once

#include "turnstiles/MakerLibrary.h"
#include "turnstiles/tupa/ComunicadorApi.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace turnstiles {

// The Tupã component as the station calls it, one method per member under its name, each on
// the main object `com`. The calls block: they run on the MakerLibrary's worker only.
class Comunicador
{
public:
    // The functions in the order of MakerLibrary::functions().
    static const QStringList &functionNames();

    explicit Comunicador(const MakerLibrary::Functions &functions);

    void *Cria() const;
    void Libera(void *com) const;
    void RegistraEventos(void *com, const ComunicadorEventos *eventos, void *contexto) const;
    int IniciaLog(void *com, const QString &arquivo) const;
    int LocalizaEquipamento(void *com, const QString &numero) const;
    int Adiciona(void *com, const QString &numero, const QString &descricao, int valor, int &indice) const;
    int Conecta(void *com, int indice, const QString &senha) const;
    int RespondeSolicitacao(void *com, int indice, int operacao, int valor, const QString &linha1,
                            const QString &linha2, int tempo) const;
    int LiberaManual(void *com, int indice, int operacao, const QString &linha1, const QString &linha2,
                     int tempo) const;

private:
    MakerLibrary::Functions m_functions;
};

// The component's events brought from its threads to the receiver's thread, where the
// handlers run. Once detached no event reaches them any more; the component keeps the
// object for as long as it may still raise events.
class ComunicadorEvents
{
public:
    struct Handlers
    {
        std::function<void(const QString &numeroCracha)> OnSolicitarAcesso;
        std::function<void()> OnDesconecta;
        std::function<void(const QString &classeExcecao, const QString &msgExcecao)> OnExcecao;
    };

    ComunicadorEvents(QObject &receiver, Handlers handlers);

    // The callbacks to register, with this object as their context.
    static const ComunicadorEventos Callbacks;
    void detach();

private:
    void post(std::function<void(const Handlers &)> event);

    std::mutex m_mutex;
    QObject *m_receiver; // null once detached
    Handlers m_handlers;
};

} // namespace turnstiles
