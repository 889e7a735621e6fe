/*
 * A gtest listener arms a one-shot timer aimed at the installing thread when each case starts and
 * disarms it when the case ends. When the tests are over, it arms a fixed final limit. If the
 * timer fires, the handler writes the message prepared beforehand and the thread's backtrace to
 * standard error, then aborts. hangMessage and watchTimer are shared by install, the callbacks and
 * the handler.
 */
#include "support/HangWatch.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr int DefaultCaseLimitSeconds = 300;
constexpr int ProgramEndLimitSeconds = 60;

timer_t watchTimer;
char hangMessage[1024];

void onHang(int)
{
    // Only what a signal handler may do: the message written before, the stack, the end.
    (void)!write(STDERR_FILENO, hangMessage, strlen(hangMessage));
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // Restoring the default action makes abort end the process even if some SIGABRT handler was
    // installed.
    signal(SIGABRT, SIG_DFL);
    abort();
}

int caseLimitSeconds()
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("STATION_TEST_HANG_LIMIT", &ok);
    // A value that is missing, non-numeric, zero or negative falls back to 300 seconds.
    return ok && limit > 0 ? limit : DefaultCaseLimitSeconds;
}

void arm(int seconds)
{
    itimerspec due{};
    due.it_value.tv_sec = seconds;
    // it_interval stays zero, so the timer fires once, and an it_value of 0 disarms it.
    timer_settime(watchTimer, 0, &due, nullptr);
}

} // namespace

void HangWatch::install()
{
    // The stack is read inside the handler: its library is loaded now, never there.
    void *frame = nullptr;
    backtrace(&frame, 1);
    signal(SIGALRM, onHang);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    // The signal goes to this thread, so the backtrace shows its stack.
    event._sigev_un._tid = gettid(); // the main thread's stack is the one that tells
    // If creation fails, no listener is added and the tests run unwatched.
    if (timer_create(CLOCK_MONOTONIC, &event, &watchTimer) != 0) {
        perror("hang watch");
        return;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
}

void HangWatch::OnTestStart(const ::testing::TestInfo &test)
{
    const int limit = caseLimitSeconds();
    // The message is formatted here, because snprintf may not be called inside the handler.
    snprintf(hangMessage, sizeof hangMessage, "\n%s.%s still runs after %d s: it hangs. Its main thread waits in:\n",
             test.test_suite_name(), test.name(), limit);
    arm(limit);
}

void HangWatch::OnTestEnd(const ::testing::TestInfo &)
{
    arm(0);
}

void HangWatch::OnTestProgramEnd(const ::testing::UnitTest &)
{
    snprintf(hangMessage, sizeof hangMessage,
             "\nThe tests are over, but the program did not end within %d s: something it destroys at the end "
             "waits. Its main thread waits in:\n",
             ProgramEndLimitSeconds);
    arm(ProgramEndLimitSeconds);
}

} // namespace testing_support
