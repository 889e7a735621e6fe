// A stand-in for Topdata's Inner library: the same C functions, simulating Inner 1. Every call
// is written into a journal with its arguments; a test scripts the results per function and
// call, a delay per function, a dropped connection, the Inner's online events, firmware and
// tickets, through the standin_ functions, which the station never calls.
// Another process drives it through the folder EASYINNER_STANDIN_CONTROL names (InnerControl.h).

#include "InnerControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// C linkage and default visibility keep each exported name unmangled and visible, so it resolves
// from the loaded library by its plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Byte = unsigned char;
// fillCard always writes this many bytes, so every card buffer a caller passes must hold at least
// 16.
constexpr std::size_t CardFieldSize = 16;
// What a biometric reply answers while bioReplyPending still holds it back.
constexpr int Pending = 128;
// Fallback of ReceberDadosOnLine and ColetarBilhete when their queue is empty.
constexpr int NothingRead = 1;
// What a call that reaches a dropped Inner answers when nothing is scripted for it.
constexpr int NoAnswer = 1;

// Queued by standin_push_online or a driver's read command; ReceberDadosOnLine takes them oldest
// first.
struct OnlineEvent
{
    int origem;
    int complemento;
    std::string cartao;
};

// Queued by standin_push_ticket; ColetarBilhete takes them oldest first and
// ReceberQuantidadeBilhetes counts them.
struct Ticket
{
    int tipo, dia, mes, ano, hora, minuto;
    std::string cartao;
};

// All the simulated Inner's state, guarded by the one mutex that every exported function takes
// before touching it.
struct Inner
{
    std::mutex mutex;
    std::condition_variable woken;
    // A delayed call notes this number and wakes early once standin_wake or standin_reset raises
    // it; comparing it also keeps a spurious wakeup from ending the wait.
    unsigned wakeGeneration = 0;
    std::vector<std::string> journal;
    std::string journalText; // what standin_journal last returned (not thread_local: the library is unloaded)
    // Per function, results queued by standin_script and used first in first out before any
    // fallback.
    std::map<std::string, std::deque<int>> scripted;
    // Holds only positive delays; standin_delay erases the entry for zero or less.
    std::map<std::string, int> delayMs;
    bool dropped = false;
    std::deque<OnlineEvent> online;
    int modelo = 0;
    int ultimoValor = 0;
    // The count the test set; bioPendingLeft is re-armed from it by each SolicitarModeloBio or
    // SolicitarVersaoBio and run down by the replies.
    int bioPending = 0;
    int bioPendingLeft = 0;
    std::deque<Ticket> tickets;
    // Built once with the state, from the environment; null when the variable is unset or empty,
    // and then calls go to the in-memory journal instead.
    std::unique_ptr<fakes::InnerControl> control = fakes::InnerControl::fromEnvironment();
    bool configuredOnline = false;
};

Inner &inner()
{
    // A function-local static is built on first use, with thread-safe initialisation, and shared
    // by every caller of this loaded library.
    static Inner state;
    return state;
}

std::string text(const char *value)
{
    // Quotes a string argument for the journal; a null pointer journals as two quote marks.
    return std::string("\"") + (value ? value : "") + "\"";
}

template<typename... Args>
std::string arguments(Args... args)
{
    // Joins the numbers with ", ", e.g. arguments(3, 250) gives "3, 250" and arguments() gives an
    // empty string.
    std::string joined;
    ((joined += (joined.empty() ? "" : ", ") + std::to_string(args)), ...);
    return joined;
}

// Journals the call, waits its delay (ended early by standin_wake), and answers the next
// scripted result, else 1 for a call that reaches a dropped Inner, else `fallback`.
int answer(std::unique_lock<std::mutex> &lock, const char *function, const std::string &args, bool reachesInner,
           int fallback = 0)
{
    // Commands run here, under the caller's lock, so a driver's read or drop takes effect at the
    // station's next call of any function.
    Inner &state = inner();
    // Driven from another process, the calls are not kept: nobody reads them and a day is long.
    if (state.control)
        state.control->takeCommands({.read =
                                         [&state](const fakes::InnerControl::Read &read) {
                                             state.online.push_back({read.origem, read.complemento, read.cartao});
                                         },
                                     .drop = [&state](bool dropped) { state.dropped = dropped; }});
    else
        state.journal.push_back(std::string(function) + "(" + args + ")");
    const auto delay = state.delayMs.find(function);
    if (delay != state.delayMs.end()) {
        const unsigned generation = state.wakeGeneration;
        // wait_for releases the mutex while it waits, so a test can call standin_wake meanwhile;
        // the wait ends at the delay or when the generation noted above changes.
        state.woken.wait_for(lock, std::chrono::milliseconds(delay->second),
                             [&] { return state.wakeGeneration != generation; });
    }
    // A scripted result wins even over a dropped Inner: with PingOnLine scripted 5 and the Inner
    // dropped, the first ping answers 5 and the next answers 1. Unscripted functions get an empty
    // queue here.
    std::deque<int> &scripted = state.scripted[function];
    if (!scripted.empty()) {
        const int result = scripted.front();
        scripted.pop_front();
        return result;
    }
    // A setting, which reaches no Inner, keeps its fallback while dropped.
    return reachesInner && state.dropped ? NoAnswer : fallback;
}

Byte call(const char *function, const std::string &args, bool reachesInner)
{
    std::unique_lock lock(inner().mutex);
    // The int narrows to a Byte, so a scripted 300 answers 44.
    return Byte(answer(lock, function, args, reachesInner));
}

Byte setting(const char *function, const std::string &args)
{
    // Host-side settings: a dropped connection does not change their answer.
    return call(function, args, false);
}

Byte toInner(const char *function, const std::string &args)
{
    // Calls that talk to the Inner: a dropped connection makes them answer 1.
    return call(function, args, true);
}

// The mode the configuration being prepared puts the Inner in.
void online(bool mode)
{
    const std::lock_guard lock(inner().mutex);
    // Recorded for EnviarConfiguracoes, which journals the mode the last Configurar call chose.
    inner().configuredOnline = mode;
}
bool online()
{
    const std::lock_guard lock(inner().mutex);
    return inner().configuredOnline;
}

// What reached the Inner goes to the control channel's journal, when there is one.
Byte reported(Byte result, const std::string &line)
{
    Inner &state = inner();
    const std::lock_guard lock(state.mutex);
    // Only successful calls are reported, and only when a driver process is listening through the
    // control channel.
    if (result == 0 && state.control)
        state.control->report(line);
    return result;
}

// The library fills the 16 characters of the field and adds no terminating zero.
void fillCard(char *field, const std::string &cartao)
{
    // Zeroed first, then at most 16 bytes copied: a 20-byte card keeps its first 16, a 4-byte card
    // is followed by 12 zeros.
    std::memset(field, 0, CardFieldSize);
    std::memcpy(field, cartao.data(), std::min<std::size_t>(cartao.size(), CardFieldSize));
}

void set(int *out, int value)
{
    // Null output pointers are skipped.
    if (out)
        *out = value;
}

// A biometric reply still pending: the count the test set runs down; below 0 it never comes.
bool bioReplyPending(Inner &state)
{
    if (state.bioPendingLeft < 0)
        return true;
    if (state.bioPendingLeft == 0)
        return false;
    // With the count set to 2, the first two replies after a request are held back and the third
    // comes.
    --state.bioPendingLeft;
    return true;
}

} // namespace

// Connection
EXPORT Byte DefinirTipoConexao(int tipo)
{
    return setting(__func__, arguments(tipo));
}
EXPORT Byte AbrirPortaComunicacao(int porta)
{
    return reported(setting(__func__, arguments(porta)), "port open");
}
EXPORT Byte FecharPortaComunicacao()
{
    return reported(setting(__func__, {}), "port closed");
}
EXPORT Byte ReceberRelogio(int numero, int *dia, int *mes, int *ano, int *hora, int *minuto, int *segundo)
{
    // The clock outputs are all set to 1 before the call is answered, whatever the result.
    for (int *out : {dia, mes, ano, hora, minuto, segundo})
        set(out, 1);
    return toInner(__func__, arguments(numero));
}
#ifndef STANDIN_WITHOUT_PINGONLINE
// Compiled out when STANDIN_WITHOUT_PINGONLINE is defined, giving a library without this export.
EXPORT Byte PingOnLine(int numero)
{
    return toInner(__func__, arguments(numero));
}
#endif

// Configuration
EXPORT Byte EnviarConfiguracoes(int numero)
{
    const Byte result = toInner(__func__, arguments(numero));
    // The journaled mode is the one ConfigurarInnerOnLine or ConfigurarInnerOffLine last recorded
    // before this send.
    return reported(result, online() ? "configured online" : "configured offline");
}
EXPORT Byte DefinirPadraoCartao(int padrao)
{
    return setting(__func__, arguments(padrao));
}
EXPORT Byte ConfigurarInnerOnLine()
{
    // The mode is recorded before the call is answered, so a scripted failure still changes it.
    online(true);
    return setting(__func__, {});
}
EXPORT Byte ConfigurarInnerOffLine()
{
    online(false);
    return setting(__func__, {});
}
EXPORT Byte ConfigurarAcionamento1(int funcao, int tempo)
{
    return setting(__func__, arguments(funcao, tempo));
}
EXPORT Byte ConfigurarAcionamento2(int funcao, int tempo)
{
    return setting(__func__, arguments(funcao, tempo));
}
EXPORT Byte ConfigurarTipoLeitor(int tipo)
{
    return setting(__func__, arguments(tipo));
}
EXPORT Byte DefinirQuantidadeDigitosCartao(int quantidade)
{
    return setting(__func__, arguments(quantidade));
}
EXPORT Byte HabilitarTeclado(int habilitar, int ecoar)
{
    return setting(__func__, arguments(habilitar, ecoar));
}
EXPORT Byte ConfigurarLeitor1(int funcao)
{
    return setting(__func__, arguments(funcao));
}
EXPORT Byte ConfigurarLeitor2(int funcao)
{
    return setting(__func__, arguments(funcao));
}
EXPORT Byte ConfigurarWiegandDoisLeitores(int habilitar, int exibir)
{
    return setting(__func__, arguments(habilitar, exibir));
}
EXPORT Byte DefinirNumeroCartaoMaster(const char *numero)
{
    return setting(__func__, text(numero));
}
EXPORT Byte RegistrarAcessoNegado(int registrar)
{
    return setting(__func__, arguments(registrar));
}
EXPORT Byte DefinirFuncaoDefaultSensorBiometria(int funcao)
{
    return setting(__func__, arguments(funcao));
}
EXPORT Byte ReceberDataHoraDadosOnLine(int receber)
{
    return setting(__func__, arguments(receber));
}

// Clock
EXPORT Byte EnviarRelogio(int numero, int dia, int mes, int ano, int hora, int minuto, int segundo)
{
    return toInner(__func__, arguments(numero, dia, mes, ano, hora, minuto, segundo));
}

// Display and signals
EXPORT Byte EnviarMensagemPadraoOnLine(int numero, int flag, const char *mensagem)
{
    // The journal line carries the flag and the unquoted text; a null message leaves the text
    // empty.
    return reported(toInner(__func__, arguments(numero, flag) + ", " + text(mensagem)),
                    "message " + std::to_string(flag) + " " + (mensagem ? mensagem : ""));
}
EXPORT Byte AcionarBipCurto(int numero)
{
    return reported(toInner(__func__, arguments(numero)), "beep short");
}
EXPORT Byte AcionarBipLongo(int numero)
{
    return reported(toInner(__func__, arguments(numero)), "beep long");
}
EXPORT Byte LigarLedVermelho(int numero)
{
    return toInner(__func__, arguments(numero));
}
EXPORT Byte LigarBackLite(int numero)
{
    return toInner(__func__, arguments(numero));
}
EXPORT Byte DesligarBackLite(int numero)
{
    return toInner(__func__, arguments(numero));
}

// Online data: an event pushed by the test is read once; without one nothing is read.
EXPORT Byte EnviarFormasEntradasOnLine(int numero, int digitos, int eco, int formas, int tempo, int cursor)
{
    return reported(toInner(__func__, arguments(numero, digitos, eco, formas, tempo, cursor)), "entries");
}
EXPORT Byte ReceberDadosOnLine(int numero, int *origem, int *complemento, char *cartao, int *dia, int *mes, int *ano,
                               int *hora, int *minuto, int *segundo)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // The fallback is chosen before answer runs its commands, so an event a driver's read command
    // adds during this very call is answered 1 here and read on the next call.
    const int result = answer(lock, __func__, arguments(numero), true, state.online.empty() ? NothingRead : 0);
    // The card field is cleared on every call, so a failed or empty read never leaves old bytes in
    // the caller's buffer.
    fillCard(cartao, {});
    // A scripted failure leaves the event queued; a scripted 0 with nothing queued leaves origem
    // and complemento untouched.
    if (result == 0 && !state.online.empty()) {
        const OnlineEvent event = state.online.front();
        state.online.pop_front();
        set(origem, event.origem);
        set(complemento, event.complemento);
        fillCard(cartao, event.cartao);
    }
    // The date and time outputs are always 0, event or not.
    for (int *out : {dia, mes, ano, hora, minuto, segundo})
        set(out, 0);
    return Byte(result);
}

// Release
EXPORT Byte LiberarCatracaDoisSentidos(int numero)
{
    return reported(toInner(__func__, arguments(numero)), "release both");
}
EXPORT Byte AcionarRele1(int numero)
{
    return reported(toInner(__func__, arguments(numero)), "release relay 1");
}
EXPORT Byte AcionarRele2(int numero)
{
    return reported(toInner(__func__, arguments(numero)), "release relay 2");
}

// Offline
EXPORT Byte DefinirMensagemEntradaOffLine(int exibir, const char *mensagem)
{
    return setting(__func__, arguments(exibir) + ", " + text(mensagem));
}
EXPORT Byte DefinirMensagemSaidaOffLine(int exibir, const char *mensagem)
{
    return setting(__func__, arguments(exibir) + ", " + text(mensagem));
}
EXPORT Byte DefinirMensagemPadraoOffLine(int exibir, const char *mensagem)
{
    return setting(__func__, arguments(exibir) + ", " + text(mensagem));
}
EXPORT Byte DefinirMensagemPadraoMudancaOffLine(int exibir, const char *mensagem)
{
    return setting(__func__, arguments(exibir) + ", " + text(mensagem));
}
EXPORT Byte DefinirMensagemPadraoMudancaOnLine(int exibir, const char *mensagem)
{
    return setting(__func__, arguments(exibir) + ", " + text(mensagem));
}
EXPORT Byte EnviarMensagensOffLine(int numero)
{
    return toInner(__func__, arguments(numero));
}
EXPORT Byte HabilitarMudancaOnLineOffLine(int modo, int tempo)
{
    return setting(__func__, arguments(modo, tempo));
}
EXPORT Byte DefinirConfiguracaoTecladoOnLine(int digitos, int eco, int tempo, int cursor)
{
    return setting(__func__, arguments(digitos, eco, tempo, cursor));
}
EXPORT Byte DefinirEntradasMudancaOnLine(int formas)
{
    return setting(__func__, arguments(formas));
}
EXPORT Byte DefinirEntradasMudancaOffLine(int teclado, int leitor1, int leitor2, int catraca)
{
    return setting(__func__, arguments(teclado, leitor1, leitor2, catraca));
}
EXPORT Byte DefinirEntradasMudancaOffLineComBiometria(int teclado, int leitor1, int leitor2, int verificacao,
                                                      int identificacao)
{
    return setting(__func__, arguments(teclado, leitor1, leitor2, verificacao, identificacao));
}
EXPORT Byte EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(int numero)
{
    return toInner(__func__, arguments(numero));
}

// Lists
EXPORT Byte DefinirTipoListaAcesso(int tipo)
{
    return setting(__func__, arguments(tipo));
}
EXPORT Byte InserirUsuarioListaAcesso(const char *cartao, int valor)
{
    return setting(__func__, text(cartao) + ", " + arguments(valor));
}
EXPORT Byte EnviarListaAcesso(int numero)
{
    return toInner(__func__, arguments(numero));
}
EXPORT Byte InserirHorarioAcesso(int horario, int dia, int faixa, int hora, int minuto)
{
    return setting(__func__, arguments(horario, dia, faixa, hora, minuto));
}
EXPORT Byte EnviarHorariosAcesso(int numero)
{
    return toInner(__func__, arguments(numero));
}
EXPORT Byte IncluirUsuarioSemDigitalBio(const char *usuario)
{
    return setting(__func__, text(usuario));
}
EXPORT Byte IncluirUsuarioSemDigitalBioInnerAcesso(const char *usuario)
{
    return setting(__func__, text(usuario));
}

// Tickets: the count of those pushed; each collection takes the oldest.
EXPORT Byte ReceberQuantidadeBilhetes(int numero, int *quantidade)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // The count below is the queue's size only on success; otherwise it is 0.
    const int result = answer(lock, __func__, arguments(numero), true);
    set(quantidade, result == 0 ? int(state.tickets.size()) : 0);
    return Byte(result);
}
EXPORT Byte ColetarBilhete(int numero, int *tipo, int *dia, int *mes, int *ano, int *hora, int *minuto, char *cartao)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // Same pattern as ReceberDadosOnLine: 1 when no ticket is queued, and a ticket is taken only
    // on a result of 0.
    const int result = answer(lock, __func__, arguments(numero), true, state.tickets.empty() ? NothingRead : 0);
    fillCard(cartao, {});
    if (result == 0 && !state.tickets.empty()) {
        const Ticket ticket = state.tickets.front();
        state.tickets.pop_front();
        set(tipo, ticket.tipo);
        set(dia, ticket.dia);
        set(mes, ticket.mes);
        set(ano, ticket.ano);
        set(hora, ticket.hora);
        set(minuto, ticket.minuto);
        fillCard(cartao, ticket.cartao);
    }
    return Byte(result);
}

// Model: the biometric module's replies are pending the number of times the test set.
EXPORT Byte ReceberVersaoFirmware(int numero, int *modelo, int *v1, int *v2, int *v3, int *v4, int *v5)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // The outputs below are filled whatever the result: modelo and the last value from
    // standin_firmware, the middle four values 0.
    const int result = answer(lock, __func__, arguments(numero), true);
    set(modelo, state.modelo);
    for (int *out : {v1, v2, v3, v4})
        set(out, 0);
    set(v5, state.ultimoValor);
    return Byte(result);
}
EXPORT Byte SolicitarModeloBio(int numero)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // Each request re-arms the countdown, so every new request is held back again the set number
    // of times.
    state.bioPendingLeft = state.bioPending;
    return Byte(answer(lock, __func__, arguments(numero), true));
}
EXPORT Byte SolicitarVersaoBio(int numero)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    state.bioPendingLeft = state.bioPending;
    return Byte(answer(lock, __func__, arguments(numero), true));
}
EXPORT Byte ReceberModeloBio(int numero, int tipo, int *modelo)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    // The countdown runs before answer, so a scripted result still uses up one pending step; the
    // modelo output is 1 either way.
    const bool pending = bioReplyPending(state);
    set(modelo, 1);
    return Byte(answer(lock, __func__, arguments(numero, tipo), true, pending ? Pending : 0));
}
EXPORT Byte ReceberVersaoBio(int numero, int tipo, int *alta, int *baixa)
{
    Inner &state = inner();
    std::unique_lock lock(state.mutex);
    const bool pending = bioReplyPending(state);
    set(alta, 1);
    set(baixa, 0);
    return Byte(answer(lock, __func__, arguments(numero, tipo), true, pending ? Pending : 0));
}

// What the tests script and read.
EXPORT void standin_reset()
{
    Inner &state = inner();
    const std::lock_guard lock(state.mutex);
    // The control channel and the last returned journal text are not touched; raising the
    // generation below frees any call still waiting out a delay.
    state.journal.clear();
    state.scripted.clear();
    state.delayMs.clear();
    state.dropped = false;
    state.online.clear();
    state.modelo = state.ultimoValor = state.bioPending = state.bioPendingLeft = 0;
    state.tickets.clear();
    state.configuredOnline = false;
    ++state.wakeGeneration;
    state.woken.notify_all();
}

// The next call of the function answers result (calls queue their results in order).
EXPORT void standin_script(const char *function, int result)
{
    const std::lock_guard lock(inner().mutex);
    inner().scripted[function].push_back(result);
}

// Every call of the function waits this long before it answers; 0 or less: no wait.
EXPORT void standin_delay(const char *function, int milliseconds)
{
    const std::lock_guard lock(inner().mutex);
    // Zero or less removes the delay instead of storing it.
    if (milliseconds > 0)
        inner().delayMs[function] = milliseconds;
    else
        inner().delayMs.erase(function);
}

// Ends every wait under way and every delay.
EXPORT void standin_wake()
{
    Inner &state = inner();
    const std::lock_guard lock(state.mutex);
    // Clearing the delays too means later calls no longer wait, not just those under way.
    state.delayMs.clear();
    ++state.wakeGeneration;
    state.woken.notify_all();
}

// A dropped connection: every call that reaches the Inner answers 1.
EXPORT void standin_drop(int dropped)
{
    const std::lock_guard lock(inner().mutex);
    inner().dropped = dropped != 0;
}

EXPORT void standin_push_online(int origem, int complemento, const char *cartao)
{
    const std::lock_guard lock(inner().mutex);
    // A C string stops at its first zero byte, so only the driver's hex read command can carry one
    // in a card; null becomes an empty card.
    inner().online.push_back({origem, complemento, cartao ? cartao : ""});
}

EXPORT void standin_firmware(int modelo, int ultimoValor, int bioPending)
{
    const std::lock_guard lock(inner().mutex);
    inner().modelo = modelo;
    inner().ultimoValor = ultimoValor;
    // Only the setting changes: a request under way keeps its countdown until the next
    // SolicitarModeloBio or SolicitarVersaoBio.
    inner().bioPending = bioPending;
}

EXPORT void standin_push_ticket(int tipo, int dia, int mes, int ano, int hora, int minuto, const char *cartao)
{
    const std::lock_guard lock(inner().mutex);
    inner().tickets.push_back({tipo, dia, mes, ano, hora, minuto, cartao ? cartao : ""});
}

// The calls so far, one a line; the text stays valid until it is asked again.
EXPORT const char *standin_journal()
{
    const std::lock_guard lock(inner().mutex);
    // Rebuilt in a buffer owned by the state, so the pointer stays valid after the lock is
    // released, until the next call of this function.
    std::string &joined = inner().journalText;
    joined.clear();
    for (const std::string &line : inner().journal)
        joined += line + "\n";
    return joined.c_str();
}
