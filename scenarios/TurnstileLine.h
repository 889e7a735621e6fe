#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace scenarios {

// The turnstile on the first station's serial line: a pseudo-terminal whose device the station
// opens by a link of the day's folder, so that the port can vanish (the link gone, the pair
// closed, as a USB adapter pulled) and come back under the same name. A pseudo-terminal carries
// no modem lines, so the station is set to write one character per release; each character
// read here is a release command that reached the line. A thread of its own reads the line all
// the time, as a real line drains at once: the station's close waits until its output is read.
class TurnstileLine
{
public:
    explicit TurnstileLine(QString linkPath); // throws std::runtime_error
    ~TurnstileLine();
    TurnstileLine(const TurnstileLine &) = delete;
    TurnstileLine &operator=(const TurnstileLine &) = delete;

    // The port's name in the station's settings.
    QString path() const { return m_link; }
    // The character the station writes per release.
    static constexpr char Command = 'A';

    // Commands that arrived since the last call; bytes other than the command are counted apart.
    int takeCommands();
    int strayBytes() const { return m_stray; }

    void vanish();
    void comeBack(); // throws std::runtime_error
    bool away() const;

private:
    void read();

    QString m_link;
    mutable std::mutex m_mutex; // guards m_primary
    int m_primary = -1;
    std::atomic<int> m_commands = 0;
    std::atomic<int> m_stray = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_reader;
};

} // namespace scenarios
