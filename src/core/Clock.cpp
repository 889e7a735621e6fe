#include "core/Clock.h"

#include <optional>

namespace core {

namespace {
std::optional<QDateTime> fixedMoment;
qint64 stepPerRead = 0;
} // namespace

QDateTime Clock::now()
{
    if (!fixedMoment)
        return QDateTime::currentDateTime();
    const QDateTime moment = *fixedMoment;
    // Moving a local time costs two time-zone look-ups: only a clock that moves pays them.
    if (stepPerRead != 0)
        fixedMoment = moment.addSecs(stepPerRead);
    return moment;
}

void Clock::setFixed(const QDateTime &moment)
{
    fixedMoment = moment;
    stepPerRead = 0;
}

void Clock::advance(qint64 seconds)
{
    fixedMoment = (fixedMoment ? *fixedMoment : QDateTime::currentDateTime()).addSecs(seconds);
}

void Clock::advanceOnEveryRead(qint64 seconds)
{
    stepPerRead = seconds;
}

void Clock::useSystemTime()
{
    fixedMoment.reset();
    stepPerRead = 0;
}

} // namespace core
