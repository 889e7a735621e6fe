#include "decision/CustomScheduleAndExam.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/SqlDialect.h"

#include <QSqlRecord>

namespace decision {

CustomScheduleAndExam CustomScheduleAndExam::read(qint64 codaluno)
{
    const QSqlRecord row = *core::firstRecord(
        QStringLiteral("SELECT (SELECT NaoTrancar FROM HorarioPersonalizado WHERE CODALUNO = ? LIMIT 1), "
                       "EXISTS (SELECT 1 FROM ExameMedico WHERE %1 AND CodAluno = ? AND DataValidade < ?)")
            .arg(core::sql::whereTrue(QStringLiteral("BloquearAposValidade"))),
        {codaluno, codaluno, core::sql::date(core::Clock::today())});
    return {core::sql::readsTrue(row.value(0)), core::sql::readsTrue(row.value(1))};
}

} // namespace decision
