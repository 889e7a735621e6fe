#pragma once

#include <QString>

namespace core {

// Whether an existing file opens for reading or for writing: 0 when it does, else the
// system's error number (errno). Opening changes nothing in the file.
enum class FileUse { Read, Write };
int openError(const QString &path, FileUse use);
// Whether an error of openError() means there is no such file (rather than one that cannot be used).
bool isMissing(int error);

// The system's text for an error number, as the boxes show it ("Permission denied").
QString systemReason(int error);

} // namespace core
