#pragma once

// What every stand-in maker library shares: a journal of the calls with their arguments,
// results scripted per function and call, a delay per function that standin_wake ends, all
// behind one lock. A stand-in defines one `StandInCalls &calls()` and exports the scripting
// functions with STANDIN_SCRIPTING_EXPORTS.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace fakes {

struct StandInCalls
{
    std::mutex mutex;
    std::condition_variable woken;
    unsigned wakeGeneration = 0;
    std::vector<std::string> journal;
    std::map<std::string, std::deque<int>> scripted;
    std::map<std::string, int> delayMs;
    std::string journalText; // what standin_journal last returned (not thread_local: the library is unloaded)

    // Journals the call, waits its delay (ended early by wake()) and answers the next scripted
    // result, else fallback.
    int answer(std::unique_lock<std::mutex> &lock, const std::string &function, const std::string &args, int fallback)
    {
        journal.push_back(function + "(" + args + ")");
        const auto delay = delayMs.find(function);
        if (delay != delayMs.end()) {
            const unsigned generation = wakeGeneration;
            woken.wait_for(lock, std::chrono::milliseconds(delay->second),
                           [&] { return wakeGeneration != generation; });
        }
        std::deque<int> &results = scripted[function];
        if (results.empty())
            return fallback;
        const int result = results.front();
        results.pop_front();
        return result;
    }

    // Under the lock.
    void clear()
    {
        journal.clear();
        scripted.clear();
        delayMs.clear();
        ++wakeGeneration;
        woken.notify_all();
    }

    // Under the lock.
    const char *joinedJournal()
    {
        journalText.clear();
        for (const std::string &line : journal)
            journalText += line + "\n";
        return journalText.c_str();
    }
};

inline std::string quoted(const char *value)
{
    return std::string("\"") + (value ? value : "") + "\"";
}

} // namespace fakes

// standin_script(function, result): the next call of the function answers result.
// standin_delay(function, ms): every call of it waits that long (0: no more).
// standin_wake(): ends every delay and every wait under way.
// standin_journal(): the calls so far, one a line, valid until it is asked again.
#define STANDIN_SCRIPTING_EXPORTS                                                                                      \
    STANDIN_EXPORT void standin_script(const char *function, int result)                                               \
    {                                                                                                                  \
        const std::lock_guard lock(calls().mutex);                                                                     \
        calls().scripted[function].push_back(result);                                                                  \
    }                                                                                                                  \
    STANDIN_EXPORT void standin_delay(const char *function, int milliseconds)                                          \
    {                                                                                                                  \
        const std::lock_guard lock(calls().mutex);                                                                     \
        if (milliseconds > 0)                                                                                          \
            calls().delayMs[function] = milliseconds;                                                                  \
        else                                                                                                           \
            calls().delayMs.erase(function);                                                                           \
    }                                                                                                                  \
    STANDIN_EXPORT void standin_wake()                                                                                 \
    {                                                                                                                  \
        const std::lock_guard lock(calls().mutex);                                                                     \
        calls().delayMs.clear();                                                                                       \
        ++calls().wakeGeneration;                                                                                      \
        calls().woken.notify_all();                                                                                    \
    }                                                                                                                  \
    STANDIN_EXPORT const char *standin_journal()                                                                       \
    {                                                                                                                  \
        const std::lock_guard lock(calls().mutex);                                                                     \
        return calls().joinedJournal();                                                                                \
    }
