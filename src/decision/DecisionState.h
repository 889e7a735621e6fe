#pragma once

#include "decision/TableRow.h"

#include <QString>
#include <array>

namespace decision {

// What a decision leaves for the devices, the release dispatch and the member window.
// Each decision replaces it; nothing else of a decision outlives it.
struct DecisionState
{
    QString CodigoPessoaAtual;
    QString IdParceiroCheckin;              // the partner id read for the last partner check
    std::array<QString, 2> MensagemCatraca; // turnstile display lines 1 and 2
    TableRow RsAcesso;
    TableRow RsAluno;
    TableRow RsAcessoManual; // the AcessoApósVcto row of a manual release; the member window deletes it
    bool PrimeiroAcesso = false;
    bool PrescricaoImpressa = false;
    bool PrescricaoJaImpressaHoje = false;
    QString TextoPeriodoPlano;
    QString MensagemSequenciaTreino;
};

} // namespace decision
