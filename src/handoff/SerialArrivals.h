#pragma once

#include <QByteArray>
#include <functional>

namespace core {
class SerialLine;
}

namespace handoff {

// Reads a serial line as its data arrives instead of polling it: the handler gets everything
// waiting. Data that arrives while the handler runs (a decision yields inside it) stays on the
// line and is read as soon as the handler returns. While `wanted` answers false the data is
// left on the line.
class SerialArrivals
{
public:
    using Handler = std::function<void(const QByteArray &data)>;

    SerialArrivals(core::SerialLine &line, Handler handler, std::function<bool()> wanted = {});
    ~SerialArrivals();
    SerialArrivals(const SerialArrivals &) = delete;
    SerialArrivals &operator=(const SerialArrivals &) = delete;

    // Reads what waits on the line now.
    void readWaiting();

private:
    bool wanted() const { return !m_wanted || m_wanted(); }

    core::SerialLine &m_line;
    Handler m_handler;
    std::function<bool()> m_wanted;
    bool m_reading = false;
};

} // namespace handoff
