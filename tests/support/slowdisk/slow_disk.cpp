// A disk that answers late, for benchmarks and tests: loaded with LD_PRELOAD, it delays every fsync,
// fdatasync, rename and unlink of a file under SLOW_DISK_DIR by SLOW_DISK_MS milliseconds
// (200 by default), then makes the call. Files elsewhere are not delayed.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool under(const char *path)
{
    const char *folder = std::getenv("SLOW_DISK_DIR");
    if (!folder || !*folder || !path)
        return false;
    char resolved[PATH_MAX];
    const char *absolute = ::realpath(path, resolved) ? resolved : path;
    return std::strncmp(absolute, folder, std::strlen(folder)) == 0;
}

bool handleUnder(int handle)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return under(target);
}

void wait()
{
    const char *ms = std::getenv("SLOW_DISK_MS");
    const long delay = ms ? std::atol(ms) : 200;
    timespec pause{delay / 1000, (delay % 1000) * 1000000};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

template<typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int handle)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (handleUnder(handle))
        wait();
    return real(handle);
}

int fdatasync(int handle)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (handleUnder(handle))
        wait();
    return real(handle);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    if (under(from) || under(to))
        wait();
    return real(from, to);
}

int unlink(const char *path)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    if (under(path))
        wait();
    return real(path);
}

} // extern "C"
