// A stand-in for the Tupã component Comunicador: the same C functions, simulating one
// turnstile behind the main objects the station creates. Every call goes into a journal with
// its arguments; a test scripts the results and raises the component's events (from a thread
// of the component's own) through the standin_ functions, which the station never calls.

#include "fakes/StandInCalls.h"

#include <thread>

// The callbacks as the component takes them.
extern "C" struct ComunicadorEventos
{
    void (*OnSolicitarAcesso)(void *contexto, const char *numeroEquipamento, int indiceEquipamento,
                              const char *numeroCracha, int periferico, int operacao, const char *dataHora,
                              int crachaMestre);
    void (*OnDesconecta)(void *contexto, const char *numeroEquipamento, int indiceEquipamento);
    void (*OnExcecao)(void *contexto, const char *classeExcecao, const char *msgExcecao);
    void (*OnStatusAcesso)(void *contexto, const char *numeroEquipamento, int indiceEquipamento, int status);
};

namespace {

struct MainObject
{
    ComunicadorEventos eventos{};
    void *contexto = nullptr;
    bool hasDevice = false;
};

struct Component
{
    fakes::StandInCalls calls;
    MainObject *current = nullptr; // the last one created and not released
};

Component &component()
{
    static Component state;
    return state;
}

fakes::StandInCalls &calls()
{
    return component().calls;
}

int call(const char *function, const std::string &args, int fallback = 0)
{
    std::unique_lock lock(calls().mutex);
    return calls().answer(lock, function, args, fallback);
}

std::string args(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string &part : parts)
        joined += (joined.empty() ? "" : ", ") + part;
    return joined;
}

// Raises an event of the current main object on a thread of the component, as it would.
template<typename Raise>
void raise(Raise &&event)
{
    MainObject *object = nullptr;
    {
        const std::lock_guard lock(calls().mutex);
        object = component().current;
    }
    if (!object || !object->contexto)
        return;
    std::thread(std::forward<Raise>(event), object->eventos, object->contexto).join();
}

} // namespace

STANDIN_EXPORT void *ComunicadorCria()
{
    auto *object = new MainObject;
    std::unique_lock lock(calls().mutex);
    calls().answer(lock, __func__, {}, 0);
    component().current = object;
    return object;
}

STANDIN_EXPORT void ComunicadorLibera(void *com)
{
    std::unique_lock lock(calls().mutex);
    calls().answer(lock, __func__, {}, 0);
    if (component().current == com)
        component().current = nullptr;
    delete static_cast<MainObject *>(com);
}

STANDIN_EXPORT void ComunicadorRegistraEventos(void *com, const ComunicadorEventos *eventos, void *contexto)
{
    std::unique_lock lock(calls().mutex);
    calls().answer(lock, __func__, {}, 0);
    auto *object = static_cast<MainObject *>(com);
    object->eventos = *eventos;
    object->contexto = contexto;
}

STANDIN_EXPORT int IniciaLog(void *, const char *arquivo)
{
    return call(__func__, fakes::quoted(arquivo));
}

STANDIN_EXPORT int LocalizaEquipamento(void *com, const char *numero)
{
    std::unique_lock lock(calls().mutex);
    const bool found = static_cast<MainObject *>(com)->hasDevice && std::string(numero) == "0001";
    return calls().answer(lock, __func__, fakes::quoted(numero), found ? 0 : -1);
}

// Added unless scripted otherwise; the index is 0.
STANDIN_EXPORT int Adiciona(void *com, const char *numero, const char *descricao, int valor, int *indice)
{
    std::unique_lock lock(calls().mutex);
    const int result = calls().answer(
        lock, __func__, args({fakes::quoted(numero), fakes::quoted(descricao), std::to_string(valor)}), 0);
    if (result == 0) {
        static_cast<MainObject *>(com)->hasDevice = true;
        *indice = 0;
    }
    return result;
}

STANDIN_EXPORT int Conecta(void *, int indice, const char *senha)
{
    return call(__func__, args({std::to_string(indice), fakes::quoted(senha)}));
}

STANDIN_EXPORT int RespondeSolicitacao(void *, int indice, int operacao, int valor, const char *linha1,
                                       const char *linha2, int tempo, int *status)
{
    *status = 0;
    return call(__func__, args({std::to_string(indice), std::to_string(operacao), std::to_string(valor),
                                fakes::quoted(linha1), fakes::quoted(linha2), std::to_string(tempo)}));
}

STANDIN_EXPORT int LiberaManual(void *, int indice, int operacao, const char *linha1, const char *linha2, int tempo)
{
    return call(__func__, args({std::to_string(indice), std::to_string(operacao), fakes::quoted(linha1),
                                fakes::quoted(linha2), std::to_string(tempo)}));
}

STANDIN_SCRIPTING_EXPORTS

STANDIN_EXPORT void standin_reset()
{
    const std::lock_guard lock(calls().mutex);
    calls().clear();
}

// The turnstile asks for access with the number typed or read at it.
STANDIN_EXPORT void standin_request(const char *numeroCracha)
{
    const std::string number = numeroCracha;
    raise([number](ComunicadorEventos eventos, void *contexto) {
        eventos.OnSolicitarAcesso(contexto, "0001", 0, number.c_str(), 1, 0, "12/12/2026 10:00:00", 0);
    });
}

STANDIN_EXPORT void standin_disconnect()
{
    raise([](ComunicadorEventos eventos, void *contexto) { eventos.OnDesconecta(contexto, "0001", 0); });
}

STANDIN_EXPORT void standin_exception(const char *classe, const char *mensagem)
{
    const std::string c = classe, m = mensagem;
    raise([c, m](ComunicadorEventos eventos, void *contexto) { eventos.OnExcecao(contexto, c.c_str(), m.c_str()); });
}

STANDIN_EXPORT void standin_status()
{
    raise([](ComunicadorEventos eventos, void *contexto) { eventos.OnStatusAcesso(contexto, "0001", 0, 1); });
}
