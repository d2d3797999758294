#include "actionlock.h"

#include "cmainwindow.h"
#include "diag.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

void putAddress(std::vector<char>& record, const bool* address) {
    auto value = reinterpret_cast<std::uintptr_t>(address);
    for (size_t i = 0; i < sizeof value; ++i) {
        record.push_back(static_cast<char>(value & 0xFF));
        value >>= 8;
    }
}

bool* takeAddress(const unsigned char* data) {
    std::uintptr_t value = 0;
    for (size_t i = sizeof value; i-- > 0;)
        value = value << 8 | data[i];
    return reinterpret_cast<bool*>(value);
}

int clampLength(const char* bytes, int length, int most) {
    if (!bytes || length <= 0) return 0;
    return std::min(length, most);
}

} // namespace

std::vector<char> buildActionLockRecord(const char* tag, int tagLength, const char* text, int textLength,
                                        bool* busy, bool* status, unsigned char timeoutSeconds) {
    const int t = clampLength(tag, tagLength, ACTION_LOCK_TAG_MAX);
    const int x = clampLength(text, textLength, ACTION_LOCK_TEXT_MAX);
    std::vector<char> record;
    record.reserve(ACTION_LOCK_MIN_LENGTH + size_t(t) + size_t(x));
    record.push_back(static_cast<char>(ACTION_LOCK_COMMAND));
    record.push_back(static_cast<char>(t));
    record.push_back(static_cast<char>(x));
    record.push_back(static_cast<char>(timeoutSeconds));
    if (t > 0) record.insert(record.end(), tag, tag + t);
    if (x > 0) record.insert(record.end(), text, text + x);
    putAddress(record, busy);
    putAddress(record, status);
    return record;
}

bool parseActionLockRecord(const unsigned char* data, size_t length, sActionLock& lock) {
    if (!data || length < ACTION_LOCK_MIN_LENGTH || data[0] != ACTION_LOCK_COMMAND) return false;
    const size_t t = data[1];
    const size_t x = data[2];
    if (ACTION_LOCK_MIN_LENGTH + t + x > length) return false;
    const char* tag = reinterpret_cast<const char*>(data + ACTION_LOCK_HEADER);
    lock.tag.assign(tag, std::min<size_t>(t, ACTION_LOCK_TAG_MAX));
    lock.text.assign(tag + t, std::min<size_t>(x, ACTION_LOCK_TEXT_MAX));
    lock.timeoutSeconds = data[3];
    // Taken after the full lengths, whatever was cut above.
    const unsigned char* addresses = data + ACTION_LOCK_HEADER + t + x;
    lock.busy = takeAddress(addresses);
    lock.status = takeAddress(addresses + sizeof(void*));
    return true;
}

void executeActionLock(cMainWindow* window, const sTransaction& request) {
    sActionLock lock;
    if (!parseActionLockRecord(request.input, request.inputLength, lock)) return;
    FILE* log = window->mainThread.outStream();
    diag::print(log, "MAIN: Locking application condition @ %p and status @ %p\n",
                static_cast<void*>(lock.busy), static_cast<void*>(lock.status));
    emit window->appLockSignal(true);
    // No wait on the busy flag: the flags belong to a device view that can be
    // deleted once it is removed, long before this runs, so they are never
    // read here. The plug-in's command queue waits for its commands itself.
    if (!lock.status)
        window->setStatusBarMsg(QString::fromUtf8(lock.tag.data(), int(lock.tag.size())) + " " +
                                QCoreApplication::translate("cMainWindow", "Action failed") + ": " +
                                QString::fromUtf8(lock.text.data(), int(lock.text.size())));
    // The window takes its connections down while it rebuilds menus and the
    // tree; the unlock must reach it all the same.
    emit window->appLockSignal(false);
    QMetaObject::invokeMethod(
        window, [window] { window->onAppLock(false); }, Qt::QueuedConnection);
    std::fflush(log);
}
