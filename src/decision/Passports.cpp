#include "decision/Passports.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

#include <QSqlQuery>
#include <array>
#include <optional>

namespace decision {

namespace {

const QString Passaporte = QStringLiteral("PASSAPORTE");

// The weekday grids of a sold passport, from Sunday on.
const std::array<QString, 7> DayColumns = {
    QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("terça"),  QStringLiteral("Quarta"),
    QStringLiteral("Quinta"),  QStringLiteral("Sexta"),   QStringLiteral("sábado"),
};

QString todayStamp()
{
    return core::Clock::today().toString(QStringLiteral("yyyyMMdd"));
}

bool tipoIs(const QVariant &tipo, int value)
{
    return !tipo.isNull() && tipo.toInt() == value;
}

// One passport sold to the member, as far as the check reads it.
struct SoldPassport
{
    qint64 chave = 0;
    QVariant tipo; // 0: a credit per access; otherwise a credit per day
    qint64 creditosTotal = 0;
    qint64 creditosUsados = 0;
    QString dataUltAcesso; // "yyyymmdd"
    QVariant storedDataUltAcesso; // as the row holds it, Null included
    bool horarioLivre = false;
    QString gradeDeHoje;
    QVariant chavePassaporte;
    QString descricao;
    QDate validade;
};

SoldPassport readPassport(const QSqlQuery &query)
{
    SoldPassport passport;
    passport.chave = query.value(QStringLiteral("chave")).toLongLong();
    passport.tipo = query.value(QStringLiteral("Tipo"));
    passport.creditosTotal = query.value(QStringLiteral("creditostotal")).toLongLong();
    passport.creditosUsados = query.value(QStringLiteral("creditosusados")).toLongLong();
    passport.storedDataUltAcesso = query.value(QStringLiteral("strDataUltAcesso"));
    passport.dataUltAcesso = passport.storedDataUltAcesso.toString();
    passport.horarioLivre = core::sql::readsTrue(query.value(QStringLiteral("livre")));
    passport.gradeDeHoje = query.value(QStringLiteral("grade")).toString();
    passport.chavePassaporte = query.value(QStringLiteral("chave_passaporte"));
    passport.descricao = query.value(QStringLiteral("Descricao")).toString();
    passport.validade = core::dateFromSql(query.value(QStringLiteral("DataValidade")));
    return passport;
}

// Credits left, or a per-day passport ("Tipo" 1) used up today that admits again today.
bool hasCredit(const SoldPassport &passport)
{
    return passport.creditosTotal > passport.creditosUsados
           || (tipoIs(passport.tipo, 1) && passport.creditosTotal == passport.creditosUsados
               && passport.dataUltAcesso == todayStamp());
}

bool openNow(const SoldPassport &passport)
{
    return passport.horarioLivre || Verifica_horario_passaporte(passport.gradeDeHoje);
}

// The first passport of the member, in the order they were sold, usable now.
std::optional<SoldPassport> usablePassport(qint64 codaluno)
{
    const QDate today = core::Clock::today();
    const QString sql = QStringLiteral("SELECT chave, Tipo, creditostotal, creditosusados, strDataUltAcesso, "
                                       "\"horáriolivre\" AS livre, \"%1\" AS grade, chave_passaporte, Descricao, "
                                       "DataValidade FROM passaporte_venda_fitness WHERE codaluno = ? "
                                       "AND DataValidade >= ? AND creditostotal >= creditosusados ORDER BY chave")
                            .arg(DayColumns.at(today.dayOfWeek() % 7));
    std::optional<SoldPassport> usable;
    core::forEachRow(sql, {codaluno, core::sql::date(today)}, [&usable](const QSqlQuery &query) {
        const SoldPassport passport = readPassport(query);
        if (hasCredit(passport) && openNow(passport))
            usable = passport;
        return !usable;
    });
    return usable;
}

// A passport kind bound to scheduled classes takes no credit here.
bool forScheduledClasses(const QVariant &chavePassaporte)
{
    if (chavePassaporte.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (chave_passaporte)."));
    const QVariant kind = core::queryValue(QStringLiteral("SELECT ChaveTipoAgc FROM PassaporteFitness WHERE chave = ?"),
                                           {chavePassaporte});
    bool numeric = false;
    const qint64 chaveTipoAgc = kind.toString().trimmed().toLongLong(&numeric);
    return numeric && chaveTipoAgc > 0;
}

struct CreditUse
{
    bool spends = false;
    QString text; // TextoCreditoPassaporte
};

CreditUse creditUse(const SoldPassport &passport)
{
    if (forScheduledClasses(passport.chavePassaporte))
        return {};
    const bool perAccess = tipoIs(passport.tipo, 0);
    const bool spends = perAccess || passport.dataUltAcesso != todayStamp();
    const qint64 left = passport.creditosTotal - passport.creditosUsados - (spends ? 1 : 0);
    return {spends, QStringLiteral("CRÉDITO RESTANTE: ") + QString::number(left)
                        + (perAccess ? QStringLiteral(" ACESSOS") : QStringLiteral(" DIAS"))};
}

// The take-back of a credit spent now, found by the use's row: the credit comes back, and the day
// of the last use goes back to what it was unless another use of that day remains.
std::vector<core::TakeBackStep> creditTakeBack(const SoldPassport &passport, const QVariantList &use)
{
    const QVariant &day = use.at(1);
    return {{{QStringLiteral("UPDATE passaporte_venda_fitness SET creditosusados = creditosusados - 1, strDataUltAcesso = "
                             "CASE WHEN strDataUltAcesso = ? AND NOT EXISTS (SELECT 1 FROM UtilizacaoPassaporte WHERE "
                             "ChaveVendaPassaporte = ? AND Data = ? AND Hora <> ?) THEN ? ELSE strDataUltAcesso END "
                             "WHERE chave = ? AND EXISTS (SELECT 1 FROM UtilizacaoPassaporte WHERE "
                             "ChaveVendaPassaporte = ? AND Data = ? AND Hora = ?)"),
              {todayStamp(), passport.chave, day, use.at(2), passport.storedDataUltAcesso, passport.chave,
               passport.chave, day, use.at(2)}},
             core::TakeBackStep::Evidence::OwnWrite,
             QStringLiteral("crédito do passaporte vendido %1 (uso de %2 %3)")
                 .arg(passport.chave)
                 .arg(day.toString(), use.at(2).toString())},
            {{QStringLiteral("DELETE FROM UtilizacaoPassaporte WHERE rowid = (SELECT max(rowid) FROM "
                             "UtilizacaoPassaporte WHERE ChaveVendaPassaporte = ? AND Data = ? AND Hora = ?)"),
              use},
             core::TakeBackStep::Evidence::OwnWrite,
             {}}};
}

// The credit, the day of its use and the use's row, written with the decision's kept writes in
// their transaction, with their take-back. False when no credit is left by the time it is taken
// (another station may have taken the last one since it was read): nothing is written then.
bool spendCredit(DecisionWrites &writes, const SoldPassport &passport)
{
    const QDateTime now = core::Clock::now();
    const QVariantList use = {passport.chave, core::sql::date(now.date()), now.toString(QStringLiteral("HH:mm:ss"))};
    return writes.commit(
        {core::Statement::requiredWrite(
             QStringLiteral("UPDATE passaporte_venda_fitness SET creditosusados = coalesce(creditosusados, 0) + 1, "
                            "strDataUltAcesso = ? WHERE chave = ? AND coalesce(creditosusados, 0) < creditostotal"),
             {todayStamp(), passport.chave}),
         {QStringLiteral("INSERT INTO UtilizacaoPassaporte (ChaveVendaPassaporte, Data, Hora) VALUES (?, ?, ?)"), use}},
        creditTakeBack(passport, use));
}

// The photo inside the photo folder; a name that could lead out of it is no photo.
PassportWindowText passportScreen(const SoldPassport &passport, const QString &creditText, const QString &nomeAluno,
                                  const QString &photoFolder, const QVariant &nomeFoto)
{
    PassportWindowText text;
    text.lblNome0 = nomeAluno;
    text.lblNome1 = core::key::FirstNameOnly.on() ? core::PrimeiroNome(nomeAluno) : nomeAluno;
    text.lblTipo = passport.descricao.toUpper();
    text.lblAviso1 = Passaporte;
    text.lblTreino = creditText;
    text.lblAviso1A = QStringLiteral("VALIDO ATÉ ") + passport.validade.toString(QStringLiteral("dd-MM-yyyy"));
    text.foto = core::fileInFolder(photoFolder, nomeFoto.toString());
    return text;
}

// The turnstile is already open: a failing window is logged and ends nothing else.
void showPassportScreen(DecisionRun &run, const PassportWindowText &text)
{
    const Services &services = run.services();
    try {
        services.memberWindow.fillPassport(text);
        services.panels.setBordaVisible(false);
        services.memberWindow.showModal();
        services.panels.setBordaVisible(true);
    } catch (const std::exception &failure) {
        services.panels.setBordaVisible(true);
        logDecisionError(core::errorText(failure), run.step(), run.identification());
    }
}

int gridTime(const QString &piece)
{
    if (piece.isEmpty())
        return 0;
    bool ok = false;
    const int time = piece.trimmed().toInt(&ok);
    if (!ok)
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(piece));
    return time;
}

// The grid holds up to three "HHMM" pairs; a pair starting at 0 ends it.
bool insideGrid(const QString &gradeHorariaPadrao)
{
    std::array<int, 6> times{};
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = gridTime(gradeHorariaPadrao.mid(int(i) * 4, 4));
    const QTime time = core::Clock::time();
    const int now = time.hour() * 100 + time.minute();
    for (std::size_t i = 0; i < times.size(); i += 2) {
        if (times[i] == 0)
            return false;
        if (times[i] < now && now < times[i + 1])
            return true;
    }
    return false;
}

} // namespace

StageResult VerificaPassaportes(DecisionRun &run)
{
    if (run.path() == DecisionRun::Path::Found) {
        if (core::controlIdWithOnlineBiometrics())
            return StageResult::Next;
        run.statusText(QStringLiteral("Verificando passaportes, aguarde..."));
    }
    const QVariant foto = run.person().value(QStringLiteral("foto"));
    return Verifica_Acesso_Passaporte(run, run.personCode(), run.personName(), foto) ? StageResult::Ended
                                                                                     : StageResult::Next;
}

bool Verifica_Acesso_Passaporte(DecisionRun &run, qint64 codaluno, const QString &nomeAluno, const QVariant &nomeFoto)
{
    PassportWindowText screen;
    try {
        const std::optional<SoldPassport> passport = usablePassport(codaluno);
        if (!passport)
            return false;
        const CreditUse credit = creditUse(*passport);
        screen = passportScreen(*passport, credit.text, nomeAluno, run.database().PastaFotos(), nomeFoto);
        // The credit is written with the decision's kept writes, just before the turnstile opens.
        DecisionWrites &writes = run.writes();
        if (credit.spends && !spendCredit(writes, *passport))
            return false; // no credit left after all: on as without a passport
    } catch (const core::DatabaseError &error) {
        // A lost server may have taken the writes, credit included (they are taken back once it
        // answers): the decision ends in its error handler, not on as without a passport.
        if (error.connectionLost())
            throw;
        return false; // nothing written, nothing released: on as without a passport
    } catch (const std::exception &) {
        return false;
    }
    if (run.LiberaAcesso(TextoLiberacao(nomeAluno, Passaporte)))
        showPassportScreen(run, screen);
    return true;
}

bool Verifica_horario_passaporte(const QString &gradeHorariaPadrao)
{
    bool inside = false;
    core::trapErrors(QStringLiteral("Verifica_horario_passaporte"), [&] { inside = insideGrid(gradeHorariaPadrao); });
    return inside;
}

} // namespace decision
