#include "biometrics/FingerprintIdentification.h"

#include "biometrics/DBClass.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/OtherUnitsTable.h"
#include "biometrics/ParallelSearch.h"
#include "biometrics/TemplateReader.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"
#include "decision/OtherUnitAdmission.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace biometrics {

namespace {

// A code of the other units' tables as a number; nothing when it is none.
std::optional<qint64> codeNumber(const QString &code)
{
    bool ok = false;
    const qint64 number = code.trimmed().toLongLong(&ok);
    return ok && core::isDigitsOnly(code.trimmed()) ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// Where the search ended, as the reader's thread found it.
struct SearchOutcome
{
    enum class Where { Nowhere, Buffer, Table, OtherUnit };
    Where where = Where::Nowhere;
    QString identificador; // of the buffer's entry or the table's row
    Prepared matched;
    std::shared_ptr<const engine::PreparedTemplate> query;
    int rotationTolerance = 0;
    DigitalIntegracao otherUnit;
    int score = 0;
    int refused = 0;                // table rows that were no template of ours
    std::optional<QString> failure; // the line saying why the database failed this finger

    // A buffer match whose row no longer holds it, and what the table settled for its entry.
    struct Stale
    {
        int index = 0;
        BufferEntry entry;
        QString change;
        std::optional<BufferEntry> settled;
    };
    std::optional<Stale> stale;
};

namespace {

struct TableHit
{
    SearchHit hit;
    QString identificador;
    Prepared matched;
    bool rowsRead = false;
    qint32 Index = 0;
    QByteArray digest = {};
};

// The table's rows a page at a time, each page prepared and compared on all cores: the best
// score wins and a tie goes to the earlier row, as in one search of every row.
TableHit searchTable(const QSqlDatabase &db, const TemplatePages::Filter &filter, const engine::PreparedTemplate &query,
                     const MatchRule &rule, int &refused, const Stopped &stopped)
{
    TableHit best;
    TemplatePages::read(db, filter, [&](std::vector<TemplateRow> &&rows) {
        if (stopped())
            return false;
        const PreparedPage page = preparePage(std::move(rows), stopped);
        refused += page.refused;
        best.rowsRead = best.rowsRead || !page.rows.empty();
        const SearchHit hit = searchInChunks(
            int(page.rows.size()), [&page](int i) { return page.prepared[size_t(i)].get(); }, query, rule, {}, stopped);
        if (hit.found() && (!best.hit.found() || hit.score > best.hit.score)) {
            const TemplateRow &row = page.rows[size_t(hit.index)];
            best = {hit,  row.identificador, page.prepared[size_t(hit.index)],
                    true, row.Index,         templateDigest(row.templateBytes)};
        } else if (!best.hit.found() && !page.rows.empty())
            best.hit.score = hit.score;
        return true;
    });
    return best;
}

// How the row of a buffer's entry differs from what was loaded; nothing while it holds the same
// template for the same person.
std::optional<QString> changeOf(const BufferEntry &entry, const std::optional<TemplateRow> &row)
{
    if (!row)
        return QStringLiteral("linha apagada");
    if (templateDigest(row->templateBytes) != entry.digest)
        return QStringLiteral("outro template");
    if (row->identificador != entry.identificador)
        return QStringLiteral("agora de ") + row->identificador;
    return std::nullopt;
}

// What a changed entry becomes once the table was searched: the row the table search found for
// the finger, else its own row as it stands now, else nothing that matches.
BufferEntry settledEntry(const BufferEntry &entry, const std::optional<TemplateRow> &row, const TableHit &table)
{
    if (table.hit.found())
        return {table.matched, table.identificador, table.Index, table.digest};
    if (row)
        return {prepareStored(row->templateBytes), row->identificador, row->Index, templateDigest(row->templateBytes)};
    return {nullptr, entry.identificador, entry.Index};
}

QString otherUnitPerson(const DigitalIntegracao &entry)
{
    return entry.codpersonal.isEmpty()
               ? QStringLiteral("%1 (aluno %2, %3)").arg(entry.Nome, entry.codaluno, entry.nome_sede)
               : QStringLiteral("%1 (personal %2, %3)").arg(entry.Nome, entry.codpersonal, entry.nome_sede);
}

} // namespace

FingerprintIdentification::FingerprintIdentification(Parts parts)
    : m_parts(std::move(parts))
    , m_reader(std::make_unique<TemplateReader>(QStringLiteral("biometrics-busca")))
{
}

FingerprintIdentification::~FingerprintIdentification() = default;

void FingerprintIdentification::Identify(Done done, bool keepTerminalResult)
{
    const QString terminalResult = m_parts.state.RetornoIdentificacaoImagem();
    const auto endNow = [&](const QString &result) {
        if (keepTerminalResult)
            m_parts.state.setRetornoIdentificacaoImagem(terminalResult);
        done(result, 0);
    };
    if (!m_parts.fingerprints.TemplateIsValid()) {
        trace(QStringLiteral(" TEMPLATE INVÁLIDO"));
        m_parts.state.setRetornoIdentificacaoImagem(EngineState::NaoIdentificado);
        return endNow(ended(TemplateInvalido));
    }
    const int prepared = m_parts.control.PreparaIdentificacao(m_parts.state.TemplateAtual);
    if (prepared < 0) {
        trace(QStringLiteral(" RET = %1").arg(prepared));
        return endNow(notFound());
    }
    // Everything this search needs is taken now: what runs meanwhile cannot change it or take
    // it away.
    const std::shared_ptr<const engine::PreparedTemplate> query = m_parts.control.preparedQuery();
    const MatchRule rule{m_parts.control.threshold(), m_parts.control.rotationTolerance()};
    const BufferDigitais::Snapshot buffer = m_parts.fingerprints.bufferDigitais().snapshot();
    const qint32 maiorIndex = m_parts.fingerprints.MaiorIndexBufferDigitais();
    const BufferDigitaisIntegracao::Snapshot others = m_parts.fingerprints.bufferDigitaisIntegracao().snapshot();
    const bool staffOnly = m_parts.fingerprints.staffOnly();
    const bool withTable = m_parts.fingerprints.BaseDigitais() != nullptr;

    m_searching = true;
    const auto search = [this, query, rule, buffer, maiorIndex, others, staffOnly, withTable, done,
                         keepTerminalResult](TemplateConnection &connection, const TemplateReader::Reply &reply,
                                             const Stopped &stopped) {
        const auto traced = [this, &reply](const QString &text) { reply([this, text] { trace(text); }); };
        auto outcome = std::make_shared<SearchOutcome>();
        outcome->query = query;
        outcome->rotationTolerance = rule.rotationTolerance;
        // A stopped search answers nothing: the station is closing.
        const auto answer = [&] {
            if (!stopped())
                reply([this, outcome, done, keepTerminalResult] { finish(*outcome, done, keepTerminalResult); });
        };
        TemplatePages::Filter filter{std::nullopt, staffOnly};
        std::optional<TemplateRow> row; // of a buffer match, as the table holds it now
        if (buffer.size() > 0) {
            traced(QStringLiteral(" DIGITAIS EM BUFFER"));
            const SearchHit hit = searchSnapshot(buffer, *query, rule, {}, stopped);
            outcome->score = hit.score;
            if (!hit.found()) {
                traced(QStringLiteral(" NÃO ACHOU"));
                filter.after = maiorIndex;
            } else {
                // Another program may have deleted the finger or given it to another person since
                // the load: a match is decided only once its row, read by its key, confirms it;
                // else the whole table decides. A read without an answer fails this finger.
                const BufferEntry &entry = buffer.at(hit.index);
                try {
                    row = readTemplateRow(connection.open(), entry.Index);
                } catch (const core::DatabaseError &error) {
                    connection.close();
                    outcome->failure =
                        QStringLiteral("Confirmação da digital %1 do buffer (Index %2) no banco de dados falhou: %3")
                            .arg(entry.identificador)
                            .arg(entry.Index)
                            .arg(error.description());
                    return answer();
                }
                const std::optional<QString> change = changeOf(entry, row);
                if (!change) {
                    outcome->where = SearchOutcome::Where::Buffer;
                    outcome->identificador = entry.identificador;
                    outcome->matched = entry.prepared;
                    return answer();
                }
                traced(QStringLiteral(" DIGITAL DO BUFFER MUDOU NA BASE: ") + entry.identificador);
                outcome->stale = SearchOutcome::Stale{hit.index, entry, *change, std::nullopt};
            }
        }

        traced(QStringLiteral(" PROCURAR NA BASE"));
        if (withTable) {
            try {
                const TableHit table = searchTable(connection.open(), filter, *query, rule, outcome->refused, stopped);
                if (table.rowsRead)
                    outcome->score = table.hit.score;
                if (outcome->stale)
                    outcome->stale->settled = settledEntry(outcome->stale->entry, row, table);
                if (table.hit.found()) {
                    outcome->where = SearchOutcome::Where::Table;
                    outcome->identificador = table.identificador;
                    outcome->matched = table.matched;
                    return answer();
                }
            } catch (const core::DatabaseError &error) {
                connection.close();
                outcome->failure =
                    QStringLiteral("Busca de digitais no banco de dados interrompida: ") + error.description();
            }
        }

        if (others.size() >= 1) {
            const QString last = QString::number(others.size() - 1);
            const SearchHit hit = searchSnapshot(
                others, *query, rule,
                [this, &reply, &last](int position) {
                    const QString text = QString::number(position) + QStringLiteral(" - ") + last;
                    reply([this, text] {
                        if (m_parts.showSearchPosition)
                            m_parts.showSearchPosition(text);
                    });
                },
                stopped);
            outcome->score = hit.score;
            if (hit.found()) {
                outcome->where = SearchOutcome::Where::OtherUnit;
                outcome->otherUnit = others.at(hit.index);
                outcome->matched = outcome->otherUnit.prepared;
            }
        }
        answer();
    };
    const bool posted = m_reader->post(m_parts.fingerprints.dataFolder(), search, {});
    if (!posted) {
        m_searching = false;
        endNow(notFound());
    }
}

// On this thread: what the search found written down; a finger of another unit is confirmed by
// its tables before it is decided.
void FingerprintIdentification::finish(SearchOutcome outcome, const Done &done, bool keepTerminalResult)
{
    if (outcome.refused > 0)
        core::logError(QStringLiteral("Identify"), QStringLiteral("%1 digitais da tabela recusadas").arg(outcome.refused));
    if (outcome.failure) {
        core::logError(QStringLiteral("Identify"), *outcome.failure);
        m_parts.screen.setLabel(core::Screen::Label::InfoExtra, *outcome.failure);
    }
    if (outcome.stale) {
        const SearchOutcome::Stale &stale = *outcome.stale;
        core::logError(QStringLiteral("Identify"),
                       QStringLiteral("Digital %1 do buffer (Index %2) não confere mais com a tabela Biometrics (%3): "
                                      "buscada de novo na tabela")
                           .arg(stale.entry.identificador)
                           .arg(stale.entry.Index)
                           .arg(stale.change));
        // The next placement of this finger is decided from the buffer again.
        if (stale.settled)
            m_parts.fingerprints.settleBufferEntry(stale.index, stale.entry, *stale.settled);
    }
    if (outcome.where == SearchOutcome::Where::OtherUnit && m_parts.otherUnitsTable) {
        const std::weak_ptr<bool> alive = m_alive;
        const DigitalIntegracao found = outcome.otherUnit;
        m_parts.otherUnitsTable->confirma(
            found, [this, alive, outcome = std::move(outcome), done, keepTerminalResult](const OtherUnitCheck &check) {
                if (alive.expired())
                    return;
                SearchOutcome checked = outcome;
                takeCheck(checked, check);
                conclude(checked, done, keepTerminalResult);
            });
        return;
    }
    conclude(outcome, done, keepTerminalResult);
}

// Another unit's finger as its tables hold it now; the loaded copy decides only when they could
// not say.
void FingerprintIdentification::takeCheck(SearchOutcome &outcome, const OtherUnitCheck &check)
{
    const QString person = otherUnitPerson(outcome.otherUnit);
    switch (check.found) {
    case OtherUnitCheck::Found::Held:
        if (check.entry.codaluno != outcome.otherUnit.codaluno
            || check.entry.codpersonal != outcome.otherUnit.codpersonal
            || check.entry.id_Sede != outcome.otherUnit.id_Sede)
            core::logError(QStringLiteral("Identify"),
                           QStringLiteral("Digital de outra unidade de %1 agora é de %2 no DataCenter")
                               .arg(person, otherUnitPerson(check.entry)));
        outcome.otherUnit = check.entry;
        if (check.entry.prepared)
            outcome.matched = check.entry.prepared;
        break;
    case OtherUnitCheck::Found::Gone:
        core::logError(
            QStringLiteral("Identify"),
            QStringLiteral("Digital de outra unidade de %1 não está mais no DataCenter: recusada").arg(person));
        outcome.where = SearchOutcome::Where::Nowhere;
        outcome.matched = nullptr;
        break;
    case OtherUnitCheck::Found::Unconfirmed:
        core::logError(QStringLiteral("Identify"),
                       QStringLiteral("Digital de outra unidade de %1 não confirmada no DataCenter (%2): decidida pela "
                                      "cópia carregada na partida")
                           .arg(person, check.failure));
        break;
    }
}

// The outcome shown, written and handed over.
void FingerprintIdentification::conclude(const SearchOutcome &outcome, const Done &done, bool keepTerminalResult)
{
    m_searching = false;
    if (outcome.matched)
        m_parts.control.setLastMatch(engine::Comparison(*outcome.query, *outcome.matched, outcome.rotationTolerance));
    QString result;
    {
        const QString terminalResult = m_parts.state.RetornoIdentificacaoImagem();
        const auto keep = qScopeGuard([&] {
            if (keepTerminalResult)
                m_parts.state.setRetornoIdentificacaoImagem(terminalResult);
        });
        switch (outcome.where) {
        case SearchOutcome::Where::Buffer:
            trace(QStringLiteral(" ACHOU ") + outcome.identificador);
            m_parts.state.setRetornoIdentificacaoImagem(outcome.identificador);
            result = ended(outcome.identificador);
            break;
        case SearchOutcome::Where::Table:
            m_parts.state.setRetornoIdentificacaoImagem(outcome.identificador);
            trace(QStringLiteral(" ACHOU") + outcome.identificador);
            result = ended(outcome.identificador);
            break;
        case SearchOutcome::Where::OtherUnit:
            admitOtherUnit(outcome.otherUnit);
            result = ended(Achei);
            break;
        case SearchOutcome::Where::Nowhere:
            result = notFound();
            break;
        }
    }
    done(result, outcome.score);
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
