/*
 * Reads, for one member, whether their custom schedule says never lock and whether a blocking
 * medical exam expired before today. When ExameMedico has the three columns the exam query needs,
 * one SELECT returns both: the schedule subquery first and an EXISTS over expired exams second.
 * Otherwise only the schedule is read and the exam answer stays unset, so expiredBlockingExam runs
 * its own query later.
 */
#include "decision/CustomScheduleAndExam.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SqlDialect.h"

#include <QSqlRecord>

namespace decision {

namespace {

const QString CustomSchedule =
    QStringLiteral("(SELECT NaoTrancar FROM HorarioPersonalizado WHERE CODALUNO = ? LIMIT 1)");

// The member's blocking exams whose validity ended before today.
QString expiredBlockingExams()
{
    return QStringLiteral("SELECT 1 FROM ExameMedico WHERE %1 AND CodAluno = ? AND DataValidade < ?")
        .arg(core::sql::whereTrue(QStringLiteral("BloquearAposValidade")));
}

QVariant today()
{
    return core::sql::date(core::Clock::today());
}

} // namespace

CustomScheduleAndExam CustomScheduleAndExam::read(qint64 codaluno)
{
    CustomScheduleAndExam read;
    read.m_codaluno = codaluno;
    if (!core::Database::hasColumns(
            QStringLiteral("ExameMedico"),
            {QStringLiteral("CodAluno"), QStringLiteral("BloquearAposValidade"), QStringLiteral("DataValidade")})) {
        read.m_neverLocked =
            core::sql::readsTrue(core::queryValue(QStringLiteral("SELECT ") + CustomSchedule, {codaluno}));
        return read;
    }
    const QSqlRecord row =
        *core::firstRecord(QStringLiteral("SELECT %1, EXISTS (%2)").arg(CustomSchedule, expiredBlockingExams()),
                           {codaluno, codaluno, today()});
    read.m_neverLocked = core::sql::readsTrue(row.value(0));
    read.m_expiredBlockingExam = core::sql::readsTrue(row.value(1));
    return read;
}

bool CustomScheduleAndExam::expiredBlockingExam() const
{
    if (m_expiredBlockingExam)
        return *m_expiredBlockingExam;
    return core::queryValue(expiredBlockingExams() + QStringLiteral(" LIMIT 1"), {m_codaluno, today()}).isValid();
}

} // namespace decision
