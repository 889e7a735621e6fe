#pragma once

#include <QFileInfo>
#include <QString>
#include <QTest>

namespace testing_support {

// True once the file at path is gone: a disk worker removes it soon after it was asked to. False
// when it is still there after a few seconds.
inline bool goneSoon(const QString &path)
{
    constexpr int WaitMs = 5000;
    return QTest::qWaitFor([&path] { return !QFileInfo::exists(path); }, WaitMs);
}

// True when the file at path holds nothing: emptied in place, or not there.
inline bool holdsNothing(const QString &path)
{
    return QFileInfo(path).size() == 0;
}

} // namespace testing_support
