/*
 * Fills the shared settings snapshot, the free-access mark, the release-time label and the release
 * timer's period from the settings tables of the open database. carregaConfiguracoes reads one row
 * column by column and notes a step number before each read, so a DatabaseError can be reported
 * with the step that failed. The other loaders catch database errors and keep defaults or earlier
 * values.
 */
#include "core/database/SettingsSnapshot.h"

#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/Screen.h"
#include "core/database/SettingsRow.h"

#include <QTimer>
#include <cmath>
#include <limits>
#include <optional>

namespace core {

namespace {

// The release time "timer" (seconds, fractions allowed) as whole milliseconds, halves to even.
int releaseIntervalMs(const DbRow &row)
{
    // For example timer 1.5 gives 1500 ms, and 0.0025 gives 2.5, rounded to 2; a value under half
    // a millisecond rounds to 0 and is refused like a negative one.
    const double milliseconds = std::nearbyint(row.number(QStringLiteral("timer")) * 1000.0);
    if (milliseconds <= 0)
        throw DatabaseError(QStringLiteral("Valor de propriedade inválido: timer"), ErrorNumber::InvalidPropertyValue);
    // An int holds at most 2147483647 ms, so a timer above about 2147483.6 seconds overflows.
    if (milliseconds > std::numeric_limits<int>::max())
        throw DatabaseError(QStringLiteral("Estouro: timer"), ErrorNumber::Overflow);
    return int(milliseconds);
}

// A message column: trimmed and upper-cased, or fallback when Null or blank.
QString messageOr(const DbRow &row, const QString &field, const QString &fallback)
{
    // A column of spaces trims to empty and so gets the fallback too; the fallback is not
    // upper-cased.
    const QString text = row.isNull(field) ? QString() : row.text(field).trimmed();
    return text.isEmpty() ? fallback : text.toUpper();
}

} // namespace

SettingsLoader::SettingsLoader(SettingsSnapshot &snapshot, Screen &screen, QTimer &releaseTimer)
    : m_snapshot(snapshot)
    , m_screen(screen)
    , m_releaseTimer(releaseTimer)
{
}

QString SettingsLoader::carregaConfiguracoes(bool planoComAcessosSemana)
{
    int line = 20;
    std::optional<DbRow> row;
    try {
        row = RsConfiguracoes();
        loadRow(*row, planoComAcessosSemana, line);
        return {};
    } catch (const DatabaseError &failure) {
        // When the row was read, its own timer is tried again for the period even though another
        // column failed; without a row the timer keeps a positive period or gets the default.
        giveReleaseTimerAPeriod(row ? &*row : nullptr);
        return QStringLiteral("Erro em carregaConfigurações na linha %1: %2 %3")
            .arg(QString::number(line), QString::number(failure.number()), failure.description());
    }
}

void SettingsLoader::loadRow(const DbRow &row, bool planoComAcessosSemana, int &line)
{
    SettingsSnapshot &s = m_snapshot;
    line = 30;
    setFreeAccessMark(row.flag(QStringLiteral("livre")));
    line = 140;
    s.MensagemPrimeiroAcesso = row.isNull(QStringLiteral("MensagemPrimeiroAcesso"))
                                   ? QString()
                                   : row.text(QStringLiteral("MensagemPrimeiroAcesso")).toUpper();
    line = 150;
    // The value is not kept; the read only lets an unreadable column stop the load here with step
    // 150, as at steps 190, 220 and 230.
    row.wholeNumber(QStringLiteral("tempoextradias"));
    line = 160;
    s.AcessoLivrePersonal = row.flag(QStringLiteral("acessolivrepersonal"));
    line = 170;
    // Dots become commas for the label, so a timer text of 1.5 is shown as T 1,5.
    const QString timerText = row.text(QStringLiteral("timer")).replace(QLatin1Char('.'), QLatin1Char(','));
    line = 180;
    s.TempoRestante = row.wholeNumber(QStringLiteral("temporestante"));
    line = 190;
    row.wholeNumber(QStringLiteral("tempoextraacessos"));
    line = 200;
    s.AcessosNaoMatriculados = row.wholeNumber(QStringLiteral("acessosnãomatriculados"));
    line = 210;
    s.DiasNaoMatriculados = row.wholeNumber(QStringLiteral("diasnãomatriculados"));
    line = 220;
    row.wholeNumber(QStringLiteral("nroacessospend"));
    line = 230;
    row.wholeNumber(QStringLiteral("tempoextrapend"));
    line = 240;
    s.MensagemPendencia = row.text(QStringLiteral("msgpendência"));
    line = 250;
    s.BarrarSemFoto = row.flag(QStringLiteral("barrasemfoto"));
    line = 260;
    s.MostrarDataVencContAcesso = row.flag(QStringLiteral("MostrarDataVencContAcesso"));
    line = 270;
    s.BloqAcessoRepetidoAntesDe = row.wholeNumber(QStringLiteral("BloqAcessoRepetidoAntesDe"));
    line = 280;
    // The label is set before the period is checked, so a timer refused at step 320 still shows on
    // screen.
    m_screen.setLabel(Screen::Label::Tpo,
                      QStringLiteral("T ") + timerText + (planoComAcessosSemana ? QStringLiteral(" PR") : QString()));
    line = 320;
    m_releaseTimer.setInterval(releaseIntervalMs(row));
}

void SettingsLoader::setFreeAccessMark(bool livre)
{
    // Only an N is turned into L and an L into N; any other mark is left as it is.
    const QString mark = m_screen.label(Screen::Label::Flag);
    if (livre && mark == QLatin1String("N"))
        m_screen.setLabel(Screen::Label::Flag, QStringLiteral("L"));
    else if (!livre && mark == QLatin1String("L"))
        m_screen.setLabel(Screen::Label::Flag, QStringLiteral("N"));
}

void SettingsLoader::giveReleaseTimerAPeriod(const DbRow *row)
{
    if (row) {
        try {
            m_releaseTimer.setInterval(releaseIntervalMs(*row));
            return;
        } catch (const DatabaseError &) {
            // falls back below
        }
    }
    // A period already set by an earlier load is kept; only zero or below gets DefaultReleaseMs.
    if (m_releaseTimer.interval() <= 0)
        m_releaseTimer.setInterval(DefaultReleaseMs);
}

void SettingsLoader::CarregaMensagensBloqueio()
{
    SettingsSnapshot &s = m_snapshot;
    try {
        const DbRow row = DbRow::first(
            QStringLiteral("SELECT mostrarultpend, msgbarradopend, msgMatVenc FROM \"configurações\" LIMIT 1"));
        s.MostrarUltimaPendencia = row.flag(QStringLiteral("mostrarultpend"));
        s.MensagemBarradoPendencia =
            messageOr(row, QStringLiteral("msgbarradopend"), SettingsSnapshot().MensagemBarradoPendencia);
        s.MensagemMatriculaVencida =
            messageOr(row, QStringLiteral("msgMatVenc"), SettingsSnapshot().MensagemMatriculaVencida);
    } catch (const DatabaseError &) {
        // A failure on any column resets all three, including those already read from the row, to
        // the values of a default-constructed snapshot.
        s.MostrarUltimaPendencia = false;
        s.MensagemBarradoPendencia = SettingsSnapshot().MensagemBarradoPendencia;
        s.MensagemMatriculaVencida = SettingsSnapshot().MensagemMatriculaVencida;
    }
}

void SettingsLoader::CarregaAvisosTreino()
{
    std::optional<DbRow> row;
    try {
        // If the query fails, both notices keep whatever values they had, which start false.
        row = DbRow::first(QStringLiteral("SELECT AcessoTrocaCArga, AcessoTreinoFim FROM \"configurações_2\" LIMIT 1"));
    } catch (const DatabaseError &) {
        return;
    }
    const auto readFlag = [&row](const QString &field, bool &target) {
        try {
            target = row->flag(field);
        } catch (const DatabaseError &) {
            // an unreadable notice stays off
        }
    };
    readFlag(QStringLiteral("AcessoTrocaCArga"), m_snapshot.AcessoTrocaCarga);
    readFlag(QStringLiteral("AcessoTreinoFim"), m_snapshot.AcessoTreinoFim);
}

bool SettingsLoader::TemAcessosSemanaPlano()
{
    try {
        // Only whether the query runs matters: any DatabaseError, such as a missing column or
        // table, gives false, while no row for codplano 1 still gives true.
        runQuery(QStringLiteral("SELECT nroAcessosSemana FROM plano WHERE codplano = 1"));
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace core
