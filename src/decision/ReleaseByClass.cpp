#include "decision/ReleaseByClass.h"

#include "core/Database.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"

#include <QSqlError>
#include <limits>

namespace decision {

namespace {

const QString CounterColumn = QStringLiteral("AcessosApósVencMat");

// The counter after one more access; it holds a 16-bit whole number.
qint64 nextCount(const QVariant &count)
{
    if (count.isNull())
        return 1;
    const qint64 next = count.toLongLong() + 1;
    if (next > std::numeric_limits<qint16>::max())
        throw DecisionFailure(ErrorNumber::Overflow, QStringLiteral("Estouro de capacidade (%1).").arg(CounterColumn));
    return next;
}

// Rolls the open transaction back unless it was committed.
class Transaction
{
public:
    Transaction()
    {
        if (!core::Database::connection().transaction())
            throw core::DatabaseError(core::Database::connection().lastError().text());
    }
    ~Transaction()
    {
        if (!m_committed)
            core::Database::connection().rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        if (!core::Database::connection().commit())
            throw core::DatabaseError(core::Database::connection().lastError().text());
        m_committed = true;
    }

private:
    bool m_committed = false;
};

} // namespace

void ContaAcessoAposVencimento(DecisionRun &run)
{
    TableRow &member = run.state().RsAcesso;
    const qint64 count = nextCount(member.value(CounterColumn));
    const qint64 codigo = member.integer(QStringLiteral("código"));
    Transaction transaction;
    member.setValue(CounterColumn, count);
    core::runQuery(QStringLiteral("UPDATE alunos SET NroAcessoAutomaticosAposVenc = ? WHERE Codigo = ?"),
                   {count, codigo});
    transaction.commit();
}

StageResult LiberaPorTurma(DecisionRun &run)
{
    const EnrolmentStatus &status = run.enrolment();
    Release release;
    release.label = status.label();
    release.repeatedAccessBlock = true;
    release.workoutCheck = true;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno por turma"));
    release.log = QStringLiteral("Acesso de aluno por turma: ") + run.personName();
    if (status.SituacaoTurma == Situacao::VencidaNaCarencia)
        release.expiryCount = ExpiryCount::BeforeTurnstile;
    run.release(release);
    return StageResult::Ended;
}

} // namespace decision
