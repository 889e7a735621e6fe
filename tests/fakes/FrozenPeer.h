#pragma once

#include <QByteArray>

namespace fakes {

// A device that stopped reading, as a frozen process: its kernel takes the station's connection
// and keeps what arrives in a small receive buffer, so the window fills, while nobody reads.
// It wakes later and reads what its kernel kept, or dies and resets the connection.
class FrozenPeer
{
public:
    // receiveBuffer: the size asked for the connection's receive buffer (the kernel doubles it).
    explicit FrozenPeer(int receiveBuffer = 4096);
    ~FrozenPeer();
    FrozenPeer(const FrozenPeer &) = delete;
    FrozenPeer &operator=(const FrozenPeer &) = delete;

    quint16 port() const { return m_port; }

    // What the device finds once it reads again: what its kernel kept, and how the connection
    // ended (the station reset it, or closed it in order), if it did.
    struct Woken
    {
        QByteArray received;
        bool reset = false;
        bool closed = false;
    };
    // Reads until the connection ends or nothing more comes for quietMs.
    Woken resume(int quietMs = 100);
    // The device dies: the connection is reset with what it never read.
    void kill();

private:
    bool take();

    int m_listener = -1;
    int m_connection = -1;
    quint16 m_port = 0;
};

} // namespace fakes
