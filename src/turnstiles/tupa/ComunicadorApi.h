#pragma once

// The Tupã component Comunicador as the station binds it: C functions named after the
// component's members, each taking the main object the first one creates. Texts are 8-bit
// (Windows-1252). The events come through the callbacks registered with
// ComunicadorRegistraEventos, on any of the component's threads, each with the context given.

extern "C" {

struct ComunicadorEventos
{
    void (*OnSolicitarAcesso)(void *contexto, const char *numeroEquipamento, int indiceEquipamento,
                              const char *numeroCracha, int periferico, int operacao, const char *dataHora,
                              int crachaMestre);
    void (*OnDesconecta)(void *contexto, const char *numeroEquipamento, int indiceEquipamento);
    void (*OnExcecao)(void *contexto, const char *classeExcecao, const char *msgExcecao);
    void (*OnStatusAcesso)(void *contexto, const char *numeroEquipamento, int indiceEquipamento, int status);
};
}

// The functions' types, under the functions' names.
namespace comunicador {

// The main object: created, and released with everything it holds.
using ComunicadorCria = void *();
using ComunicadorLibera = void(void *com);
// The events of the main object go to the callbacks from now on.
using ComunicadorRegistraEventos = void(void *com, const ComunicadorEventos *eventos, void *contexto);

using IniciaLog = int(void *com, const char *arquivo);
// The index of the device in the main object's list; negative when absent.
using LocalizaEquipamento = int(void *com, const char *numero);
// Equipamentos.Adiciona: 0 when added, with its index in *indice.
using Adiciona = int(void *com, const char *numero, const char *descricao, int valor, int *indice);
// Equipamentos.Item(indice).Conecta: 0 when connected.
using Conecta = int(void *com, int indice, const char *senha);
// Equipamentos.Item(indice).RespondeSolicitacao: answers the device's pending request.
using RespondeSolicitacao = int(void *com, int indice, int operacao, int valor, const char *linha1, const char *linha2,
                                int tempo, int *status);
// Equipamentos.Item(indice).LiberaManual: releases without a request.
using LiberaManual = int(void *com, int indice, int operacao, const char *linha1, const char *linha2, int tempo);

} // namespace comunicador
