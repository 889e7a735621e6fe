#include "biometrics/FingerprintIdentification.h"

#include "biometrics/DBClass.h"
#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/Fingerprints.h"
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
    int refused = 0;                  // table rows that were no template of ours
    std::optional<QString> failed;    // why the table could not be searched to its end
    std::optional<BufferEntry> stale; // a buffer match whose row no longer holds it
};

namespace {

struct TableHit
{
    SearchHit hit;
    QString identificador;
    Prepared matched;
    bool rowsRead = false;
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
        if (hit.found() && (!best.hit.found() || hit.score > best.hit.score))
            best = {hit, page.rows[size_t(hit.index)].identificador, page.prepared[size_t(hit.index)], true};
        else if (!best.hit.found() && !page.rows.empty())
            best.hit.score = hit.score;
        return true;
    });
    return best;
}

// Whether the table still holds the buffer's entry as it was loaded: its row, with the same
// template for the same person. One read by the row's key.
bool stillEnrolled(const QSqlDatabase &db, const BufferEntry &entry)
{
    const std::optional<TemplateRow> row = readTemplateRow(db, entry.Index);
    return row && row->identificador == entry.identificador && templateDigest(row->templateBytes) == entry.digest;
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
        if (buffer.size() > 0) {
            traced(QStringLiteral(" DIGITAIS EM BUFFER"));
            const SearchHit hit = searchSnapshot(buffer, *query, rule, {}, stopped);
            outcome->score = hit.score;
            if (!hit.found()) {
                traced(QStringLiteral(" NÃO ACHOU"));
                filter.after = maiorIndex;
            } else {
                // Another program may have deleted the finger or given it to another person since
                // the load: a match is decided only once its row confirms it; else the whole
                // table decides.
                const BufferEntry &entry = buffer.at(hit.index);
                std::optional<bool> confirmed; // unset: the row could not be read
                try {
                    confirmed = stillEnrolled(connection.open(), entry);
                } catch (const core::DatabaseError &error) {
                    connection.close();
                    traced(QStringLiteral(" CONFIRMAÇÃO NA BASE FALHOU: ") + error.description());
                }
                if (confirmed == true) {
                    outcome->where = SearchOutcome::Where::Buffer;
                    outcome->identificador = entry.identificador;
                    outcome->matched = entry.prepared;
                    return answer();
                }
                if (confirmed == false) {
                    traced(QStringLiteral(" DIGITAL DO BUFFER MUDOU NA BASE: ") + entry.identificador);
                    outcome->stale = entry;
                }
            }
        }

        traced(QStringLiteral(" PROCURAR NA BASE"));
        if (withTable) {
            try {
                const TableHit table = searchTable(connection.open(), filter, *query, rule, outcome->refused, stopped);
                if (table.rowsRead)
                    outcome->score = table.hit.score;
                if (table.hit.found()) {
                    outcome->where = SearchOutcome::Where::Table;
                    outcome->identificador = table.identificador;
                    outcome->matched = table.matched;
                    return answer();
                }
            } catch (const core::DatabaseError &error) {
                connection.close();
                outcome->failed = error.description();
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

// On this thread: the outcome shown, written and handed over as the search found it.
void FingerprintIdentification::finish(const SearchOutcome &outcome, const Done &done, bool keepTerminalResult)
{
    m_searching = false;
    if (outcome.refused > 0)
        core::logError(QStringLiteral("Identify"), QStringLiteral("%1 digitais da tabela recusadas").arg(outcome.refused));
    if (outcome.failed) {
        const QString failure = QStringLiteral("Busca de digitais no banco de dados interrompida: ") + *outcome.failed;
        core::logError(QStringLiteral("Identify"), failure);
        m_parts.screen.setLabel(core::Screen::Label::InfoExtra, failure);
    }
    if (outcome.stale)
        core::logError(QStringLiteral("Identify"),
                       QStringLiteral("Digital %1 do buffer (Index %2) não confere mais com a tabela Biometrics: "
                                      "buscada de novo na tabela")
                           .arg(outcome.stale->identificador)
                           .arg(outcome.stale->Index));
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
