#include "biometrics/FingerprintIdentification.h"

#include "biometrics/DBClass.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/ParallelSearch.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "decision/OtherUnitAdmission.h"

#include <QCoreApplication>

namespace biometrics {

namespace {

// A code of the other units' tables as a number; nothing when it is none.
std::optional<qint64> codeNumber(const QString &code)
{
    bool ok = false;
    const qint64 number = code.trimmed().toLongLong(&ok);
    return ok && core::isDigitsOnly(code.trimmed()) ? std::optional<qint64>(number) : std::nullopt;
}

struct TableCandidates
{
    std::vector<TemplateRow> rows;
    std::vector<Prepared> prepared;
};

// The table's candidate rows, each prepared once; rows whose bytes are no template of ours
// never match and are counted in one log line.
TableCandidates tableCandidates(DBClass *store, std::optional<qint32> aboveIndex)
{
    TableCandidates candidates;
    if (!store)
        return candidates;
    try {
        candidates.rows = aboveIndex ? store->getTemplatesAcimaIndex(*aboveIndex) : store->getTemplates();
    } catch (const core::DatabaseError &error) {
        core::logError(QStringLiteral("Identify"), error.description(), error.number());
        return candidates;
    }
    int refused = 0;
    for (const TemplateRow &row : candidates.rows) {
        candidates.prepared.push_back(prepareStored(row.templateBytes));
        refused += !candidates.prepared.back();
    }
    if (refused > 0)
        core::logError(QStringLiteral("Identify"), QStringLiteral("%1 digitais da tabela recusadas").arg(refused));
    return candidates;
}

} // namespace

FingerprintIdentification::FingerprintIdentification(Parts parts) : m_parts(std::move(parts))
{
}

QString FingerprintIdentification::Identify(int &score)
{
    if (!m_parts.fingerprints.TemplateIsValid()) {
        trace(QStringLiteral(" TEMPLATE INVÁLIDO"));
        m_parts.state.setRetornoIdentificacaoImagem(EngineState::NaoIdentificado);
        return ended(TemplateInvalido);
    }
    const int prepared = m_parts.control.PreparaIdentificacao(m_parts.state.TemplateAtual);
    if (prepared < 0) {
        trace(QStringLiteral(" RET = %1").arg(prepared));
        return notFound();
    }
    // Everything this search needs is taken now: what runs nested while it yields cannot
    // change it or take it away.
    const std::shared_ptr<const engine::PreparedTemplate> query = m_parts.control.preparedQuery();
    const MatchRule rule{m_parts.control.threshold(), m_parts.control.rotationTolerance()};
    const BufferDigitais::Snapshot buffer = m_parts.fingerprints.bufferDigitais().snapshot();
    const qint32 maiorIndex = m_parts.fingerprints.MaiorIndexBufferDigitais();
    const std::shared_ptr<DBClass> store = m_parts.fingerprints.BaseDigitais();
    const BufferDigitaisIntegracao::Snapshot others = m_parts.fingerprints.bufferDigitaisIntegracao().snapshot();

    std::optional<qint32> aboveIndex;
    if (buffer.size() > 0) {
        trace(QStringLiteral(" DIGITAIS EM BUFFER"));
        const SearchHit hit = searchSnapshot(buffer, *query, rule);
        score = hit.score;
        if (hit.found()) {
            const BufferEntry &entry = buffer.at(hit.index);
            m_parts.control.setLastMatch(engine::Comparison(*query, *entry.prepared, rule.rotationTolerance));
            trace(QStringLiteral(" ACHOU ") + entry.identificador);
            m_parts.state.setRetornoIdentificacaoImagem(entry.identificador);
            return ended(entry.identificador);
        }
        trace(QStringLiteral(" NÃO ACHOU"));
        aboveIndex = maiorIndex;
    }

    trace(QStringLiteral(" PROCURAR NA BASE"));
    const TableCandidates table = tableCandidates(store.get(), aboveIndex);
    const SearchHit tableHit = searchInChunks(
        int(table.rows.size()), [&table](int i) { return table.prepared[size_t(i)].get(); }, *query, rule);
    if (!table.rows.empty())
        score = tableHit.score;
    if (tableHit.found()) {
        const TemplateRow &row = table.rows[size_t(tableHit.index)];
        m_parts.control.setLastMatch(
            engine::Comparison(*query, *table.prepared[size_t(tableHit.index)], rule.rotationTolerance));
        m_parts.state.setRetornoIdentificacaoImagem(row.identificador);
        trace(QStringLiteral(" ACHOU") + row.identificador);
        return ended(row.identificador);
    }

    if (others.size() < 1)
        return notFound();
    const QString last = QString::number(others.size() - 1);
    const SearchHit otherHit = searchSnapshot(others, *query, rule, [this, &last](int position) {
        if (m_parts.showSearchPosition)
            m_parts.showSearchPosition(QString::number(position) + QStringLiteral(" - ") + last);
    });
    score = otherHit.score;
    if (!otherHit.found())
        return notFound();
    const DigitalIntegracao &entry = others.at(otherHit.index);
    m_parts.control.setLastMatch(engine::Comparison(*query, *entry.prepared, rule.rotationTolerance));
    admitOtherUnit(entry);
    return ended(Achei);
}

// A member or trainer of another unit; a step that fails is logged and the next one runs.
void FingerprintIdentification::admitOtherUnit(const DigitalIntegracao &entry)
{
    const bool trainer = codeNumber(entry.codpersonal).has_value();
    const decision::OtherUnitPerson person{trainer ? decision::OtherUnitPerson::Kind::Trainer
                                                   : decision::OtherUnitPerson::Kind::Member,
                                           trainer ? entry.codpersonal : entry.codaluno,
                                           entry.id_Sede,
                                           entry.Nome,
                                           entry.vcto,
                                           entry.nome_sede};
    decision::OtherUnitAdmission(
        {m_parts.screen, m_parts.otherUnits, m_parts.history, m_parts.release, m_parts.decisionState},
                                 {.upperCaseExpiredName = false, .trappingProcedure = QStringLiteral("Identify")})
        .admit(person);
}

// While Rich2 shows, each step goes in front of its text, and the station yields.
void FingerprintIdentification::trace(const QString &text)
{
    if (!m_parts.screen.logBoxesVisible())
        return;
    m_parts.screen.addLogLine(2, core::Clock::dateTimeText() + text
                                     + QStringLiteral("\r\n\r\n"));
    QCoreApplication::processEvents();
}

QString FingerprintIdentification::notFound()
{
    m_parts.state.setRetornoIdentificacaoImagem(EngineState::NaoIdentificado);
    return ended(NaoEncontrado);
}

QString FingerprintIdentification::ended(const QString &result)
{
    m_parts.state.identificationEnded(result);
    return result;
}

} // namespace biometrics
