#pragma once

#include <QString>
#include <stdexcept>

namespace scenarios {

// Ends the day with what went wrong; the runner prints it.
[[noreturn]] inline void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace scenarios
