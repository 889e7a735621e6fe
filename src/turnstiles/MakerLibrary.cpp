/*
 * Loads a shared library, resolves its named functions, and runs calls into it on one worker
 * thread, so the owning thread never blocks inside the library. submit queues work with a
 * completion callback and a deadline. The worker posts each answer back through the owner's event
 * loop to answered, and a single-shot timer fails pending jobs whose deadline passes. awaitCommand
 * waits on one job itself, runAndWait blocks on a future, and finish stops the worker, either
 * joining it or leaving it to finish its current call.
 */
#include "turnstiles/MakerLibrary.h"

#include "core/ProgramExit.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "handoff/ReleaseTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace turnstiles {

// The worker thread and what it shares with the owning thread. The thread keeps its own
// reference, so a worker left in a call outlives the MakerLibrary that started it.
struct MakerLibrary::Worker
{
    struct Job
    {
        quint64 id; // 0: nobody waits for an answer
        std::function<void()> work;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable endedChanged;
    std::deque<Job> jobs;
    quint64 running = 0;           // the job in the library now
    MakerLibrary *owner = nullptr; // cleared when the owner stops listening
    bool stopping = false;
    bool ended = false;
    std::thread thread;

    static void loop(const std::shared_ptr<Worker> &self)
    {
        std::unique_lock lock(self->mutex);
        for (;;) {
            // Stopping is checked before the queue, so jobs still queued when finish sets it never
            // run.
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->stopping)
                break;
            Job job = std::move(self->jobs.front());
            self->jobs.pop_front();
            self->running = job.id;
            // The lock is released around the call so that submit, withdraw and finish can reach
            // the queue while the library works.
            lock.unlock();
            bool ok = true;
            try {
                job.work();
            } catch (...) {
                // Any exception out of the work counts as a failed answer instead of ending the
                // thread.
                ok = false;
            }
            job.work = nullptr;
            lock.lock();
            self->running = 0;
            // An answer is posted only for a job someone waits on and while an owner listens;
            // because owner is read under the lock that finish uses to clear it, nothing is posted
            // after finish.
            if (job.id != 0 && self->owner) {
                MakerLibrary *owner = self->owner;
                QMetaObject::invokeMethod(
                    owner, [owner, id = job.id, ok] { owner->answered(id, ok); }, Qt::QueuedConnection);
            }
        }
        self->ended = true;
        self->endedChanged.notify_all();
    }
};

MakerLibrary::MakerLibrary(QObject *parent) : QObject(parent)
{
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &MakerLibrary::boundPassed);
}

MakerLibrary::~MakerLibrary()
{
    finish(m_boundMs);
}

QString MakerLibrary::fileFromSetting(const core::TextKey &key, const QString &fallback)
{
    // An empty setting falls back to the given file in the program's folder; a relative path is
    // resolved there too, and an absolute one is used as written.
    const QString written = core::localPath(key.value());
    if (written.isEmpty())
        return core::programFile(fallback);
    return QDir::isRelativePath(written) ? core::programFile(written) : written;
}

bool MakerLibrary::load(const QString &file, const QStringList &functionNames)
{
    // Loading again is a no-op while isLoaded reports true, so the first file and function list
    // stay in use.
    if (isLoaded())
        return true;
    m_error.clear();
    if (!QFileInfo(file).isFile()) {
        m_error = QStringLiteral("biblioteca %1 não encontrada").arg(file);
        return false;
    }
    m_library.setFileName(file);
    if (!m_library.load()) {
        m_error = QStringLiteral("biblioteca %1 não carregou: %2").arg(file, m_library.errorString());
        return false;
    }
    // Functions are resolved into a local list, in the order of functionNames, and stored only
    // when every name resolved; the worker starts only after that.
    Functions functions;
    for (const QString &name : functionNames) {
        const QFunctionPointer function = m_library.resolve(name.toLatin1().constData());
        if (!function) {
            m_error = QStringLiteral("função %1 ausente em %2").arg(name, file);
            return false;
        }
        functions.append(function);
    }
    m_functions = std::move(functions);
    m_worker = std::make_shared<Worker>();
    m_worker->owner = this;
    // The thread holds its own shared_ptr to the Worker, so that state lives as long as the thread
    // even after m_worker is reset.
    m_worker->thread = std::thread(&Worker::loop, m_worker);
    return true;
}

quint64 MakerLibrary::submit(std::function<void()> work, std::function<void(bool answered)> done)
{
    if (!m_worker)
        return 0;
    const quint64 id = m_nextId++;
    {
        const std::lock_guard lock(m_worker->mutex);
        if (m_worker->stopping)
            return 0;
        m_worker->jobs.push_back({id, std::move(work)});
    }
    m_worker->wake.notify_one();
    // Each job's deadline starts now and lasts m_boundMs; armBound then sets the timer for the
    // soonest deadline.
    m_pending.push_back({id, QDeadlineTimer(m_boundMs), std::move(done)});
    armBound();
    return id;
}

// The command's own wait is its bound: the library's bound for jobs does not count for it.
bool MakerLibrary::awaitCommand(std::function<void()> work, std::function<void()> late)
{
    enum Outcome { Waiting, Answered, Failed };
    auto outcome = std::make_shared<Outcome>(Waiting);
    const quint64 id = submit(std::move(work), [outcome](bool ok) { *outcome = ok ? Answered : Failed; });
    if (id == 0)
        return false;
    // The deadline becomes Forever so boundPassed never fails this job; the wait below alone
    // decides how long it may take.
    for (Pending &pending : m_pending) {
        if (pending.id == id)
            pending.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    armBound();
    if (handoff::ReleaseBound::waitFor([&] { return *outcome != Waiting; }))
        return *outcome == Answered;
    std::erase_if(m_pending, [id](const Pending &pending) { return pending.id == id; });
    armBound();
    // After a failed wait, a job still queued is removed and never runs. A running job, or one
    // that ran with its answer still on its way, gets the late callback, which answered calls only
    // on success.
    if (withdraw(id) != JobPlace::Queued)
        m_late.emplace(id, std::move(late));
    return false;
}

MakerLibrary::JobPlace MakerLibrary::withdraw(quint64 id)
{
    if (!m_worker)
        return JobPlace::Queued;
    const std::lock_guard lock(m_worker->mutex);
    if (m_worker->running == id)
        return JobPlace::Running;
    const auto queued = std::find_if(m_worker->jobs.begin(), m_worker->jobs.end(),
                                     [id](const Worker::Job &job) { return job.id == id; });
    if (queued == m_worker->jobs.end())
        return JobPlace::Ended;
    m_worker->jobs.erase(queued);
    return JobPlace::Queued;
}

bool MakerLibrary::runAndWait(std::function<void()> job, int timeoutMs)
{
    if (!m_worker)
        return false;
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> waited = finished->get_future();
    {
        const std::lock_guard lock(m_worker->mutex);
        if (m_worker->stopping)
            return false;
        // The job gets id 0, so no answer is posted. The promise is fulfilled even when the job
        // throws. A timeout returns false without withdrawing the job, which stays queued and may
        // still run.
        m_worker->jobs.push_back({0, [job = std::move(job), finished] {
                                      try {
                                          job();
                                      } catch (...) {
                                      }
                                      finished->set_value();
                                  }});
    }
    m_worker->wake.notify_one();
    return waited.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

void MakerLibrary::finish(int timeoutMs)
{
    // Pending and late callbacks are dropped first, so no caller hears of a job after finish.
    m_pending.clear();
    m_late.clear();
    m_bound.stop();
    if (!m_worker)
        return;
    const std::shared_ptr<Worker> worker = std::exchange(m_worker, nullptr);
    std::unique_lock lock(worker->mutex);
    // With owner cleared and the queue emptied under the lock, the loop ends after its current
    // call and posts no answer.
    worker->stopping = true;
    worker->owner = nullptr;
    worker->jobs.clear();
    worker->wake.notify_all();
    const bool ended = worker->endedChanged.wait_for(lock, core::closeWait(std::chrono::milliseconds(timeoutMs)),
                                                     [&] { return worker->ended; });
    lock.unlock();
    if (ended) {
        worker->thread.join();
        return;
    }
    // A call inside the library, which nothing cuts short: the thread keeps what it uses and runs
    // until it returns or the process ends.
    core::keepRunningToTheEnd(std::move(worker->thread),
                              QStringLiteral("a chamada à biblioteca %1").arg(QFileInfo(m_library.fileName()).fileName()),
                              [worker] {
                                  const std::lock_guard held(worker->mutex);
                                  return !worker->ended;
                              });
}

void MakerLibrary::answered(quint64 id, bool ok)
{
    // A late callback belongs to a command whose wait already ended; it runs at most once and only
    // for a successful answer.
    if (const auto late = m_late.find(id); late != m_late.end()) {
        const std::function<void()> report = std::move(late->second);
        m_late.erase(late);
        if (ok)
            report();
        return;
    }
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->id != id)
            continue;
        const std::function<void(bool)> done = std::move(it->done);
        m_pending.erase(it);
        armBound();
        done(ok);
        return;
    }
    // Answered after its bound: already counted as failed.
}

void MakerLibrary::boundPassed()
{
    // Expired callbacks are collected and removed, and the timer re-armed, before any is called,
    // so a callback that submits again finds m_pending consistent.
    std::vector<std::function<void(bool)>> failed;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->deadline.hasExpired()) {
            failed.push_back(std::move(it->done));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    armBound();
    for (const std::function<void(bool)> &done : failed)
        done(false);
}

void MakerLibrary::armBound()
{
    // Forever deadlines sort last, so a Forever minimum means no finite deadline and the timer
    // stops. For example, deadlines of 300 ms and Forever start the timer for 300 ms.
    const auto soonest = std::min_element(m_pending.cbegin(), m_pending.cend(),
                                          [](const Pending &a, const Pending &b) { return a.deadline < b.deadline; });
    if (soonest == m_pending.cend() || soonest->deadline.isForever()) {
        m_bound.stop();
        return;
    }
    m_bound.start(int(soonest->deadline.remainingTime()));
}

} // namespace turnstiles
