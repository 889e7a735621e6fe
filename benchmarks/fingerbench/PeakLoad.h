#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace fingerbench {

// The memory of a station process that loads a template table into its buffer: the table is
// written once into the data folder, a child process of this program loads it with the
// station's own load and reports its peak resident size (VmHWM).
class PeakLoad
{
public:
    static inline const QString Option = QStringLiteral("--peak-load");

    // The folder holding "database.sqlite" with these templates in Biometrics, made when missing.
    static QString prepareFolder(const QString &dataFolder, const std::vector<QByteArray> &templates);
    // Bytes of peak resident memory of the child that loaded the folder's table; 0 on failure.
    static qint64 measure(const QString &programPath, const QString &folder);
    // The child's side: loads the table and prints its peak in kB. Returns the exit code.
    static int runChild(const QString &folder);
};

} // namespace fingerbench
