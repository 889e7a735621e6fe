// The MySQL client's handles, watched in this test program: a handle used after mysql_close (a
// query that ends by asking a connection for more results) aborts the program at once, where the
// client library would read and write freed memory in silence, unseen even by a sanitizer, since
// that library is not instrumented. The program exports these functions, so that the SQL
// driver's calls reach them first; each hands the call on to the client library.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

std::mutex watchMutex;

std::unordered_set<const void *> &closedHandles()
{
    static std::unordered_set<const void *> handles;
    return handles;
}

// The client library's own function: the driver's plugin loads the library outside the program's
// scope, so it is looked up by its name when the next object does not have it.
template<typename Function>
Function clientFunction(const char *name)
{
    void *found = dlsym(RTLD_NEXT, name);
    if (!found) {
        if (void *library = dlopen("libmariadb.so.3", RTLD_LAZY | RTLD_NOLOAD))
            found = dlsym(library, name);
    }
    if (!found) {
        std::fprintf(stderr, "FreedClientWatch: the MySQL client's %s was not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

} // namespace

extern "C" {

void *mysql_init(void *handle)
{
    static const auto init = clientFunction<void *(*)(void *)>("mysql_init");
    void *made = init(handle);
    std::lock_guard lock(watchMutex);
    closedHandles().erase(made); // memory freed before may be given again
    return made;
}

void mysql_close(void *handle)
{
    static const auto close = clientFunction<void (*)(void *)>("mysql_close");
    if (handle) {
        std::lock_guard lock(watchMutex);
        closedHandles().insert(handle);
    }
    close(handle);
}

int mysql_next_result(void *handle)
{
    static const auto nextResult = clientFunction<int (*)(void *)>("mysql_next_result");
    {
        std::lock_guard lock(watchMutex);
        if (closedHandles().count(handle) != 0) {
            std::fprintf(stderr, "FreedClientWatch: mysql_next_result on the closed client %p\n", handle);
            std::abort();
        }
    }
    return nextResult(handle);
}

} // extern "C"
