#pragma once

#include <QString>

namespace core {

// The name of a file a station keeps of its own in a folder it may share with other stations,
// on one machine or several: stem, the host, a short hash of the program folder's resolved path
// (two stations of one machine; one folder reached through a link has the same) and, for a server's database, a short hash of it ("host:port/name"; the main
// and the second database may share the data folder), then extension (".jsonl").
QString stationFileName(const QString &stem, const QString &database, const QString &extension);

} // namespace core
