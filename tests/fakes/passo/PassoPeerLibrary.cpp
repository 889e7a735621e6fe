// A stand-in for the PASSO terminals' library: the same C functions, simulating a line with a
// number of terminals. Every call goes into a journal with its arguments; a test scripts the
// results, delays, the number of terminals and their readings through the standin_ functions,
// which the station never calls.

#include "fakes/StandInCalls.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int BufferSize = 250;

struct Terminals
{
    fakes::StandInCalls calls;
    int count = 1;
    std::map<int, std::deque<std::string>> readings;
};

Terminals &terminals()
{
    static Terminals state;
    return state;
}

fakes::StandInCalls &calls()
{
    return terminals().calls;
}

int call(const char *function, const std::string &args, int fallback = 0)
{
    std::unique_lock lock(calls().mutex);
    return calls().answer(lock, function, args, fallback);
}

} // namespace

STANDIN_EXPORT int StartCom()
{
    return call(__func__, {});
}
STANDIN_EXPORT int EndCom()
{
    return call(__func__, {});
}
STANDIN_EXPORT int NTerm()
{
    std::unique_lock lock(calls().mutex);
    return calls().answer(lock, __func__, {}, terminals().count);
}

// A reading pushed for the terminal is read once: its bytes go into the buffer as they are
// (no NUL added when it fills the buffer) and the answer is their length.
STANDIN_EXPORT int ReadFromTerm(short terminal, char *buffer)
{
    std::unique_lock lock(calls().mutex);
    std::deque<std::string> &pending = terminals().readings[terminal];
    std::string reading;
    if (!pending.empty()) {
        reading = pending.front();
        pending.pop_front();
    }
    const int result = calls().answer(lock, __func__, std::to_string(terminal), int(reading.size()));
    std::memcpy(buffer, reading.data(), std::min<size_t>(reading.size(), BufferSize));
    return result;
}

STANDIN_EXPORT int SendToTerm(short terminal, const char *text)
{
    return call(__func__, std::to_string(terminal) + ", " + fakes::quoted(text));
}

STANDIN_EXPORT unsigned char CommError()
{
    return static_cast<unsigned char>(call(__func__, {}));
}

STANDIN_SCRIPTING_EXPORTS

STANDIN_EXPORT void standin_reset()
{
    const std::lock_guard lock(calls().mutex);
    calls().clear();
    terminals().count = 1;
    terminals().readings.clear();
}

// NTerm's answer.
STANDIN_EXPORT void standin_terminals(int count)
{
    const std::lock_guard lock(calls().mutex);
    terminals().count = count;
}

STANDIN_EXPORT void standin_push_reading(int terminal, const char *bytes, int length)
{
    const std::lock_guard lock(calls().mutex);
    terminals().readings[terminal].push_back(std::string(bytes, size_t(length)));
}
