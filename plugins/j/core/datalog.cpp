/*
 * Turns one transmitter's data block into lines of a tab-separated text log and decides where and
 * when they are written. The logger's timer takes the path from filePath, puts header into a newly
 * made file, and appends what record returns once isDue agrees. The interval table and its labels
 * share one index, which intervalOf bounds. The only changeable state is the replaceable clock
 * behind now.
 */
#include "datalog.h"

#include "commandqueue.h"
#include "derivedvalues.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace datalog {

// The chosen interval is kept as an index, so each entry must stay level with its label in
// intervalNames: index 3 is 10000 here and "10 s" there.
const std::uint32_t intervalMs[INTERVAL_COUNT] = {100,   1000,   5000,   10000,   20000,   30000,
                                                  60000, 300000, 600000, 1200000, 1800000, 3600000};

namespace {

const char* const intervalNames[INTERVAL_COUNT] = {"100 ms", "1 s",   "5 s",    "10 s",   "20 s",   "30 s",
                                                   "1 min",  "5 min", "10 min", "20 min", "30 min", "1 h"};

Clock clockOverride = nullptr;

QByteArray number(float value) {
    return QByteArray::number(static_cast<double>(value), 'f', 6);
}

} // namespace

QStringList intervalTexts() {
    QStringList texts;
    for (const char* name : intervalNames)
        texts << tr(name);
    return texts;
}

std::uint32_t intervalOf(int index) {
    return intervalMs[index >= 0 && index < INTERVAL_COUNT ? index : 0];
}

QString fileName(const QString& tag) {
    QString name = tag;
    for (QChar& ch : name)
        if (ch == '/' || ch == '\\' || ch.category() == QChar::Other_Control) ch = '_';
    // The suffix also keeps a tag of ".." from naming the parent folder: it becomes "...txt".
    return name + QStringLiteral(".txt");
}

QString filePath(const QString& folder, const QString& tag) {
    if (!QDir::isAbsolutePath(folder)) return QString();
    const QString dir = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(dir + '/' + fileName(tag));
    if (QFileInfo(path).path() != dir) return QString();
    return path;
}

QByteArray header() {
    return QByteArrayLiteral(
        "#\n"
        "# Date and Time \tflow rate\tDP\t\tTemperature\tP1 static\tP2 static\tmA signal\tAcc volume\n"
        "#\n");
}

QByteArray record(const QDateTime& now, const sTransmitterData& data, float accumulatedVolume) {
    const float tob1 = data.channels[CHANNEL_TOB1];
    const float tob2 = data.channels[CHANNEL_TOB2];
    const float values[] = {derived::computeMainValue(data),
                            derived::differentialPressure(data),
                            tob1 + (tob2 - tob1) * 0.5f,
                            data.channels[CHANNEL_P1],
                            data.channels[CHANNEL_P2],
                            derived::outputCurrent(data),
                            accumulatedVolume};
    QByteArray line = QLocale::system().toString(now.date(), QLocale::ShortFormat).toUtf8() + ' ' +
                      now.time().toString(QStringLiteral("hh:mm:ss")).toUtf8();
    for (float value : values)
        line += '\t' + number(value);
    return line + '\n';
}

bool isDue(const QTime& last, const QTime& now, int intervalIndex) {
    const QTime from = last.isValid() ? last : QTime(0, 0);
    // From 23:59:59 to 00:00:01 msecsTo gives -86398000, which as unsigned is 4208569296, above
    // the longest interval of 3600000.
    const auto elapsed = static_cast<std::uint32_t>(from.msecsTo(now));
    return elapsed >= intervalOf(intervalIndex);
}

void setClock(Clock clock) {
    clockOverride = clock;
}

QDateTime now() {
    return clockOverride ? clockOverride() : QDateTime::currentDateTime();
}

} // namespace datalog
