#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>

namespace testing_support {

// The test process's files cannot grow past `bytes` while this lives, as on a full disk: a write
// past the limit fails with EFBIG (SIGXFSZ is ignored meanwhile), one within it goes through. The
// limit is the soft one, so it comes back at the end, for root and any user alike.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before = {};
    struct sigaction m_signalBefore = {};
};

} // namespace testing_support
