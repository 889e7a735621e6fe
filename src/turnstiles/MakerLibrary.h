#pragma once

#include <QDeadlineTimer>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>

namespace core {
class TextKey;
}

namespace turnstiles {

// A maker's shared library bound at run time: QLibrary on the file a setting names, every
// function the station calls resolved when it loads, and every call made as a job on one
// worker thread of its own, in the order the jobs were given. A job's answer comes back on
// the thread that owns this object, through its event loop. Each job has a bound counted from
// when it was given: past it the job counts as failed and its late answer is dropped. The
// owning thread never blocks on a job, except in runAndWait(), which is for the shutdown; a
// command to the device is waited for with the owning thread's events running.
class MakerLibrary : public QObject
{
public:
    static constexpr int DefaultBoundMs = 3000;
    // The resolved functions, in the order of the names given to load().
    using Functions = QVector<QFunctionPointer>;

    explicit MakerLibrary(QObject *parent = nullptr);
    ~MakerLibrary() override;
    MakerLibrary(const MakerLibrary &) = delete;
    MakerLibrary &operator=(const MakerLibrary &) = delete;

    // The library file a setting names (case kept), or fallback; a relative name is taken
    // from the program folder.
    static QString fileFromSetting(const core::TextKey &key, const QString &fallback);

    // Loads the file, resolves every name and starts the worker. False when the file or one of
    // the functions is missing; errorString() names it.
    bool load(const QString &file, const QStringList &functionNames);
    bool isLoaded() const { return m_worker != nullptr; }
    QString errorString() const { return m_error; }
    const Functions &functions() const { return m_functions; }

    void setBoundMs(int ms) { m_boundMs = ms; }

    // Runs job on the worker; answer follows on this object's thread with the job's result, or
    // with nothing when the job failed or passed its bound. Once the worker has ended (or
    // before it was loaded) the job is not run and no answer comes.
    template<typename Result>
    void run(std::function<Result()> job, std::function<void(std::optional<Result>)> answer)
    {
        auto result = std::make_shared<std::optional<Result>>();
        submit([job = std::move(job), result] { *result = job(); },
               [result, answer = std::move(answer)](bool answered) {
                   answer(answered ? std::move(*result) : std::nullopt);
               });
    }

    // A command to the device: runs job on the worker after the jobs given before and waits for
    // it at most the release bound (handoff::ReleaseBound), the window's events running. Its
    // result, or nothing when it failed or did not end in time. A command not started by the
    // bound is withdrawn and never made; one still in the library then ends on its own, and
    // late gets what it answered.
    template<typename Result>
    std::optional<Result> command(std::function<Result()> job, std::function<void(Result)> late)
    {
        auto result = std::make_shared<std::optional<Result>>();
        const bool ended = awaitCommand([job = std::move(job), result] { *result = job(); },
                                        [result, late = std::move(late)] {
                                            if (*result)
                                                late(**result);
                                        });
        return ended ? *result : std::nullopt;
    }

    // Runs job on the worker after the jobs given before and waits for it at most timeoutMs.
    // False when it did not end in time or the worker has ended.
    bool runAndWait(std::function<void()> job, int timeoutMs);

    // Ends the worker after its current job, waiting for that at most timeoutMs; the jobs
    // not started are dropped and no answer comes any more. A worker still held by a call
    // past the wait (cut to the close's deadline: core::closeWait()) is kept running to the
    // process's end (core::keepRunningToTheEnd()). The library stays loaded until the program ends.
    void finish(int timeoutMs);

private:
    struct Worker;
    struct Pending
    {
        quint64 id;
        QDeadlineTimer deadline;
        std::function<void(bool answered)> done;
    };
    // Where a job stands on the worker.
    enum class JobPlace { Queued, Running, Ended };

    quint64 submit(std::function<void()> work, std::function<void(bool answered)> done);
    bool awaitCommand(std::function<void()> work, std::function<void()> late);
    // A job still queued is taken off the queue.
    JobPlace withdraw(quint64 id);
    void answered(quint64 id, bool ok);
    void boundPassed();
    void armBound();

    QLibrary m_library;
    Functions m_functions;
    QString m_error;
    std::shared_ptr<Worker> m_worker;
    std::deque<Pending> m_pending; // in the order given, which is the order they end
    // Commands that were in the library at their bound: what to do when they end.
    std::map<quint64, std::function<void()>> m_late;
    QTimer m_bound;
    quint64 m_nextId = 1;
    int m_boundMs = DefaultBoundMs;
};

} // namespace turnstiles
