#pragma once

#include <QString>
#include <exception>

namespace core {
class Screen;
}

// What the turnstile drivers over TCP share besides their connection.
namespace turnstiles {

// A line of the device traffic into Rich1, while the log boxes show.
void trace(core::Screen &screen, const QString &line);

// The error number and description that a handler's failure shows: the database's own, 6 for
// a number too long to look up, 5 for any other failure.
struct HandlerError
{
    int number;
    QString description;

    static HandlerError of(const std::exception &failure);
};

} // namespace turnstiles
