#pragma once

#include <QChar>
#include <QString>

namespace testing_support::shared_section {

// A test (writer 'S') and the settings-area companion program (writer 'C') write values
// 0..ValueCount-1 into one section of the settings area at the same time.
inline constexpr int ValueCount = 300;

// The companion prints ReadyLine once its value 0 is written, then writes the others after
// one byte arrives on its standard input.
inline constexpr char ReadyLine[] = "ready";

QString expectedValue(int i);
QString readValue(QChar writer, int i); // "" when not written
void writeValue(QChar writer, int i);

} // namespace testing_support::shared_section
