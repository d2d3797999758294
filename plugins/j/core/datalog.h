#pragma once
// The pieces of a transmitter's data-log file: where it lies, its header, one
// record, and when the next record is due. Every number is written with "."
// whatever the locale, so the files read the same on every machine.

#include "j3block.h"
#include "transmittersettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>

namespace datalog {

constexpr int INTERVAL_COUNT = LOG_INTERVAL_COUNT;
extern const std::uint32_t intervalMs[INTERVAL_COUNT];
// The interval box's texts, translated, in table order.
QStringList intervalTexts();
// An index outside the table counts as its first entry.
std::uint32_t intervalOf(int index);

// The file name made from a tag: "/", "\\", NUL and control characters would
// lead elsewhere or make a name no one can type, so each becomes "_".
QString fileName(const QString& tag);
// The absolute path of the tag's file in `folder`, or an empty text when the
// folder is no absolute path or the file would not lie directly in it.
QString filePath(const QString& folder, const QString& tag);

QByteArray header();
// One line: local date (the system's short format) and time, then flow rate,
// DP, temperature, P1, P2, output current and accumulated volume.
QByteArray record(const QDateTime& now, const sTransmitterData& data, float accumulatedVolume);

// Whether the interval has passed since `last` (unset: midnight). The
// difference is taken as unsigned, so a clock that passed midnight or was set
// back counts as elapsed.
bool isDue(const QTime& last, const QTime& now, int intervalIndex);

// The logger's clock; tests replace it (null: the real one).
using Clock = QDateTime (*)();
void setClock(Clock clock);
QDateTime now();

} // namespace datalog
