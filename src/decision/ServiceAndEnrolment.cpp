/*
 * Reads in one statement whether a visitor has an expired service and whether they are enrolled.
 * The enrolment query is held back to enrolled() when matrículas lacks codaluno, so that its
 * failure falls at that stage.
 */
#include "decision/ServiceAndEnrolment.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SqlDialect.h"

#include <QSqlRecord>

namespace decision {

namespace {

const QString ExpiredServices =
    QStringLiteral("EXISTS (SELECT 1 FROM ValidadeServ WHERE DataVal < ? AND tipo = 'ALUNO' AND CodigoPessoa = ?)");
const QString Enrolments = QStringLiteral("SELECT 1 FROM \"matrículas\" WHERE codaluno = ?");

} // namespace

ServiceAndEnrolment ServiceAndEnrolment::read(qint64 codaluno)
{
    ServiceAndEnrolment read;
    read.m_codaluno = codaluno;
    const QVariantList serviceValues{core::sql::date(core::Clock::today()), codaluno};
    // Without the codaluno column only the service check runs, and m_enrolled stays empty.
    if (!core::Database::hasColumns(QStringLiteral("matrículas"), {QStringLiteral("codaluno")})) {
        read.m_expiredService =
            core::sql::readsTrue(core::queryValue(QStringLiteral("SELECT ") + ExpiredServices, serviceValues));
        return read;
    }
    // Both EXISTS results come back in one row, and the statement's values follow the placeholders
    // in order: the date, the code and then the code again.
    const QSqlRecord row = *core::firstRecord(QStringLiteral("SELECT %1, EXISTS (%2)").arg(ExpiredServices, Enrolments),
                                              serviceValues + QVariantList{codaluno});
    read.m_expiredService = core::sql::readsTrue(row.value(0));
    read.m_enrolled = core::sql::readsTrue(row.value(1));
    return read;
}

bool ServiceAndEnrolment::enrolled() const
{
    if (m_enrolled)
        return *m_enrolled;
    // When the enrolment result was not read with the services, it is queried here; any row means
    // enrolled.
    return core::queryValue(Enrolments + QStringLiteral(" LIMIT 1"), {m_codaluno}).isValid();
}

} // namespace decision
