#include "core/Clock.h"

#include <optional>

namespace core {

namespace {
std::optional<QDateTime> fixedMoment;
}

QDateTime Clock::now()
{
    return fixedMoment ? *fixedMoment : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &moment)
{
    fixedMoment = moment;
}

void Clock::advance(qint64 seconds)
{
    fixedMoment = now().addSecs(seconds);
}

void Clock::useSystemTime()
{
    fixedMoment.reset();
}

} // namespace core
