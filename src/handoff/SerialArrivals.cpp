/*
 * Installs itself as the serial line's data handler for its lifetime and passes each batch read to
 * the handler until the line is empty.
 */
#include "handoff/SerialArrivals.h"

#include "core/SerialLine.h"

#include <QScopedValueRollback>

namespace handoff {

SerialArrivals::SerialArrivals(core::SerialLine &line, Handler handler, std::function<bool()> wanted)
    : m_line(line)
    , m_handler(std::move(handler))
    , m_wanted(std::move(wanted))
{
    m_line.setCommHandler([this] { readWaiting(); });
}

SerialArrivals::~SerialArrivals()
{
    // Cleared so the line never calls into a destroyed object.
    m_line.setCommHandler({});
}

void SerialArrivals::readWaiting()
{
    // A call made while the handler yields returns at once; the outer loop reads again after the
    // handler returns, checking wanted before each further read.
    if (m_reading || !wanted())
        return;
    const QScopedValueRollback reading(m_reading, true);
    for (QByteArray data = m_line.readAll(); !data.isEmpty(); data = wanted() ? m_line.readAll() : QByteArray())
        m_handler(data);
}

} // namespace handoff
