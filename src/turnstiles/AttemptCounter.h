#pragma once

#include <QtGlobal>

namespace turnstiles {

// ContaToletus: the connection attempts of the Toletus and Tecnibra turnstiles since the
// start-up, counted together.
class AttemptCounter
{
public:
    quint32 next() { return ++m_count; }

private:
    quint32 m_count = 0;
};

} // namespace turnstiles
