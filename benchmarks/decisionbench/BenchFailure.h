#pragma once

#include <QString>
#include <stdexcept>

namespace decisionbench {

// The benchmark cannot go on: the reason goes to its caller, which prints it.
[[noreturn]] inline void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace decisionbench
