#include "decision/MemberPasses.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/SqlDialect.h"

#include <QSqlRecord>
#include <algorithm>

namespace decision {

MemberPasses MemberPasses::read(qint64 codaluno)
{
    const QVariant today = core::sql::date(core::Clock::today());
    const QString gymPass = core::sql::whereTrue(QStringLiteral("GymPass"));
    const QString notGymPass = core::sql::whereFalse(QStringLiteral("GymPass"));
    const QString totalPass = core::sql::whereTrue(QStringLiteral("TotalPass"));
    MemberPasses passes;
    core::forEachRow(
        QStringLiteral("SELECT HorarioValidadeDeAte, DescrFreePass, Data = ?, %1, %2, "
                       "%3 AND Data <= ? AND DataValidade >= ?, DataValidade >= ? FROM FreePassUso "
                       "WHERE codaluno = ? AND (Data = ? OR DataValidade >= ?) ORDER BY chave")
            .arg(gymPass, totalPass, notGymPass),
        {today, today, today, today, codaluno, today, today}, [&passes](const QSqlQuery &row) {
            passes.m_passes.append({row.value(0), row.value(1), core::sql::readsTrue(row.value(2)),
                                    core::sql::readsTrue(row.value(3)), core::sql::readsTrue(row.value(4)),
                                    core::sql::readsTrue(row.value(5)), core::sql::readsTrue(row.value(6))});
            return true;
        });
    return passes;
}

std::optional<MemberPasses::Pass> MemberPasses::freePassOfToday() const
{
    const auto pass = std::find_if(m_passes.cbegin(), m_passes.cend(), [](const Pass &p) { return p.freePassToday; });
    return pass == m_passes.cend() ? std::nullopt : std::optional<Pass>(*pass);
}

bool MemberPasses::anyValidToday() const
{
    return std::any_of(m_passes.cbegin(), m_passes.cend(), [](const Pass &p) { return p.validToday; });
}

} // namespace decision
