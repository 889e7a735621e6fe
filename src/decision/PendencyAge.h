#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace decision {

// Whole days from the oldest open pendency of a person (tipo "ALUNO" or "PERSONAL") to today;
// none without a pendency. A pendency without a readable date throws DecisionFailure.
std::optional<qint64> diasPendenciaMaisAntiga(qint64 codigo, const QString &tipo);
// The same from the oldest pendency's stored Data.
qint64 diasDesde(const QVariant &data);

// days > TEMPOEXTRAPEND, Null tolerance never exceeded.
bool beyondTolerance(qint64 days, const QVariant &tempoExtraPend);

} // namespace decision
