#include "core/files/ReplacementQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replacements held until let go, noting the thread that made each.
class HeldReplacements
{
public:
    core::ReplacementQueue::Replace replace()
    {
        return [this](const QString &path, const QByteArray &) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_open; });
            m_threads.push_back(std::this_thread::get_id());
            return path.endsWith(QLatin1String("refused")) ? QStringLiteral("refused") : QString();
        };
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    std::vector<std::thread::id> m_threads;
};

// The asking thread does not wait for a replacement: each is made on the queue's thread, in the
// order asked, and its outcome is told on the asking thread through its event loop.
TEST(ReplacementQueueTest, ReplacesOffTheAskingThreadAndTellsThroughItsEventLoopInOrder)
{
    HeldReplacements held;
    QStringList told;
    std::vector<std::thread::id> tellers;
    {
        core::ReplacementQueue queue(held.replace());
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("refused"), QStringLiteral("b")}) {
            queue.replace(name, QByteArray("x"), [&, name](const QString &failure) {
                told.append(name + QLatin1Char('=') + failure);
                tellers.push_back(std::this_thread::get_id());
            });
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(told.isEmpty()); // every replacement still held
        held.letGo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 10000));
    }
    EXPECT_EQ(told, (QStringList{QStringLiteral("a="), QStringLiteral("refused=refused"), QStringLiteral("b=")}));
    ASSERT_EQ(held.threads().size(), 3u);
    for (const std::thread::id thread : held.threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    for (const std::thread::id thread : tellers)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// The files: one whole with its new bytes, one whose folder is missing refused with why; those
// still waiting at the end are made before the queue is gone, their outcomes no longer told.
TEST(ReplacementQueueTest, ReplacesTheFilesAndMakesThoseWaitingAtTheEnd)
{
    const QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("folha.pdf"));
    const QString refused = QDir(folder.path()).filePath(QStringLiteral("falta/folha.pdf"));
    QStringList told;
    {
        core::ReplacementQueue queue;
        queue.replace(file, QByteArray("old"), [&](const QString &failure) { told.append(failure); });
        queue.replace(refused, QByteArray("new"), [&](const QString &failure) { told.append(failure); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 10000));
        queue.replace(file, QByteArray("last"), [&](const QString &failure) { told.append(failure); });
    }
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.first().isEmpty()) << told.first().toStdString();
    EXPECT_TRUE(told.last().startsWith(refused)) << told.last().toStdString();
    EXPECT_FALSE(QFile::exists(refused));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(contentOf(file), QByteArray("last"));
}

} // namespace
