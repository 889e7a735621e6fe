#include "decision/ServiceAndEnrolment.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/SqlDialect.h"

#include <QSqlRecord>

namespace decision {

ServiceAndEnrolment ServiceAndEnrolment::read(qint64 codaluno)
{
    const QSqlRecord row = *core::firstRecord(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM ValidadeServ WHERE DataVal < ? AND tipo = 'ALUNO' "
                       "AND CodigoPessoa = ?), EXISTS (SELECT 1 FROM \"matrículas\" WHERE codaluno = ?)"),
        {core::sql::date(core::Clock::today()), codaluno, codaluno});
    return {core::sql::readsTrue(row.value(0)), core::sql::readsTrue(row.value(1))};
}

} // namespace decision
