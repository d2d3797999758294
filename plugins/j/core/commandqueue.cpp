/*
 * Puts commands into a transmitter's ring, optionally waits for them, and prepares messages for
 * the user. Queueing goes through queueCommandSlot, which fills a slot under the device lock,
 * wakes the polling thread and hands the host pointers to the slot's flags. The slot number it
 * returns is what waitForCommand needs, so the two run in that order; queueCommand joins them for
 * callers that don't need the reply.
 */
#include "commandqueue.h"

#include "cj3.h"
#include "cmainwindow.h"
#include "diag.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstring>

// The host watches a slot's busy and status bytes through plain bool
// pointers: they must have the layout of a bool.
static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && std::atomic<bool>::is_always_lock_free,
              "the host reads a slot's busy flag as a bool");
static_assert(sizeof(sCommandSlot::status) == sizeof(bool), "the host reads a slot's status as a bool");

namespace {
constexpr int lockTimeoutMs = 100;
constexpr int buttonOk = 0x400;
} // namespace

int queueCommandSlot(cJ3* device, unsigned char command, const unsigned char* data, unsigned short length,
                     unsigned char timeoutSeconds) {
    if (!device || length > COMMAND_DATA_SIZE) return -1;
    // The ring allows one producer at a time, so the lock covers the enqueue; the wake-up and the
    // signal below run after it is released.
    if (!device->lock(lockTimeoutMs)) return -1;
    const cCommandRing::sQueueResult queued = device->commandRing.enqueue(command, data, length);
    device->unlock();
    // A polling thread that waits for its transmitter takes the command at once.
    if (queued.result == cCommandRing::eQueued::Queued) device->wakeConditionWait();
    if (queued.result != cCommandRing::eQueued::Queued) {
        if (queued.result == cCommandRing::eQueued::Busy)
            diag::print(device->output(), "%s: All buffers are busy\n", device->tag().c_str());
        return -1;
    }

    // The polling thread may already be running this command or be done with it, so only addresses
    // inside the ring are taken here, no values.
    sCommandSlot& slot = device->commandRing.ringSlots[queued.slot];
    // Pseudo-commands lie beyond the table's 26 entries: they have no name to show and raise no
    // action lock.
    if (command < COMMAND_COUNT && device->host) {
        char* tag = const_cast<char*>(device->actionLockTag());
        char* name = const_cast<char*>(device->actionLockName(command));
        emit device->host->actionLockSignal(
            tag, static_cast<int>(std::strlen(tag)), name, static_cast<int>(std::strlen(name)),
            reinterpret_cast<bool*>(&slot.inUse), reinterpret_cast<bool*>(&slot.status), timeoutSeconds);
    }
    return queued.slot;
}

bool waitForCommand(cJ3* device, int slot) {
    return device->commandRing.waitUntilDrained(
        slot, [device] { return device->canExecuteCommands(); }, QUEUE_WAIT_BOUND_MS);
}

bool queueCommand(cJ3* device, unsigned char command, const unsigned char* data, unsigned short length,
                  bool wait, unsigned char timeoutSeconds) {
    const int slot = queueCommandSlot(device, command, data, length, timeoutSeconds);
    if (slot < 0) return false;
    // The outcome of the wait is dropped: the function returns true for a queued command even if
    // the wait ran out or the transmitter stopped.
    if (wait) waitForCommand(device, slot);
    return true;
}

bool setPressureSensor(cJ3* device, unsigned char sensor, float pressureBar) {
    if (!device) return false;
    diag::print(device->output(), "%s: Set pressure sensor to %.03f bar\n", device->tag().c_str(),
                static_cast<double>(pressureBar));
    // -0.0 compares equal to 0.0f and takes this branch too; the request is then one byte instead
    // of five.
    if (pressureBar == 0.0f) return queueCommand(device, CMD_SET_ZERO_POINT, &sensor, 1, true, 5);

    // Stored order: the float in host order, then the sensor; on the wire the
    // sensor comes first, then the float, most significant byte first.
    unsigned char request[5];
    // For 1.0 bar and sensor 2 on a little-endian host, the stored bytes are 00 00 80 3F 02 and
    // leave as 02 3F 80 00 00.
    std::memcpy(request, &pressureBar, sizeof pressureBar);
    request[4] = sensor;
    return queueCommand(device, CMD_SET_ZERO_POINT, request, sizeof request, true, 5);
}

void popup(cMainWindow* window, int icon, const QString& title, const QString& text) {
    if (window) emit window->popupSignal(icon, title, text, buttonOk, 0, 0);
}

namespace {
const QRegularExpression
    placeholder(QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?[hlLqjzt]*[diouxXeEfgGcsp%]"));

QStringList placeholders(const QString& text) {
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}
} // namespace

QString trFormat(const char* source, const QStringList& values) {
    const QString english = QString::fromUtf8(source);
    QString text = tr(source);
    // The lists are compared in order, since values are filled by position: a translation that
    // swaps %s and %d falls back to English too.
    if (placeholders(text) != placeholders(english)) text = english;

    QString filled;
    int from = 0;
    int next = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        filled += text.mid(from, m.capturedStart() - from);
        // "%%" uses up no value, and a value missing from the list gives empty text. "%s: %d%%"
        // with "P1" and "5" becomes "P1: 5%".
        filled += m.captured() == QLatin1String("%%") ? QStringLiteral("%") : values.value(next++);
        from = m.capturedEnd();
    }
    return filled + text.mid(from);
}
