#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace core {

// Replaces whole files (FileReplacement) on a thread of its own, one after the other in the order
// asked, so that the asking thread never waits for a rename or the disk. Each outcome is told on
// the thread that made the queue, through its event loop, once the file is whole or was refused.
// The replacements still waiting when the queue goes away are made before it is gone; their
// outcomes are no longer told.
class ReplacementQueue
{
public:
    // Why the file was not replaced; empty when it was.
    using Replaced = std::function<void(const QString &failure)>;
    // Replaces one file, answering why it could not; FileReplacement unless a test hands a slower one.
    using Replace = std::function<QString(const QString &path, const QByteArray &bytes)>;

    explicit ReplacementQueue(Replace replace = {});
    ~ReplacementQueue();
    ReplacementQueue(const ReplacementQueue &) = delete;
    ReplacementQueue &operator=(const ReplacementQueue &) = delete;

    // Returns at once.
    void replace(const QString &path, const QByteArray &bytes, Replaced replaced);

private:
    struct Waiting
    {
        QString path;
        QByteArray bytes;
        Replaced replaced;
    };

    void run();

    Replace m_replace;
    QObject m_asker; // lives on the thread that made the queue; outcomes are queued to it
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Waiting> m_waiting;
    bool m_stopping = false;
    std::thread m_thread; // started by the first replacement
};

} // namespace core
