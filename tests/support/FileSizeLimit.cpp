/*
 * Lowers the soft file-size limit for the object's lifetime, keeping the hard one, and ignores
 * SIGXFSZ so that oversized writes fail instead of killing the process. The destructor restores
 * both.
 */
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace testing_support {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &m_signalBefore), 0);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
    const rlimit limited{bytes, m_before.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &m_before), 0);
    EXPECT_EQ(::sigaction(SIGXFSZ, &m_signalBefore, nullptr), 0);
}

} // namespace testing_support
