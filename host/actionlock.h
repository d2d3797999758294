#pragma once
// The action-lock record, host command 6: a plug-in's action on a device
// holds the application lock while it runs. The GUI thread packs the record
// and the "MAIN" thread executes it.
//
//   [6][tag length t][text length x][time-out s][tag][text][busy][status]
//
// Tag and text are 8-bit text without terminator, cut to what the command
// reads; the two flag addresses are the caller's, pointer-sized, least
// significant byte first.

#include <cstddef>
#include <string>
#include <vector>

class cMainWindow;
struct sTransaction;

constexpr unsigned char ACTION_LOCK_COMMAND = 6;
constexpr int ACTION_LOCK_TAG_MAX = 99;
constexpr int ACTION_LOCK_TEXT_MAX = 254;
constexpr size_t ACTION_LOCK_HEADER = 4;
constexpr size_t ACTION_LOCK_MIN_LENGTH = ACTION_LOCK_HEADER + 2 * sizeof(void*);

struct sActionLock {
    std::string tag;
    std::string text;
    unsigned char timeoutSeconds = 0;
    bool* busy = nullptr;
    bool* status = nullptr;
};

// Lengths of 0 or less, and null texts, copy nothing.
std::vector<char> buildActionLockRecord(const char* tag, int tagLength, const char* text, int textLength,
                                        bool* busy, bool* status, unsigned char timeoutSeconds);

// False for anything but a whole command-6 record. Tag and text come out
// cut to ACTION_LOCK_TAG_MAX and ACTION_LOCK_TEXT_MAX bytes.
bool parseActionLockRecord(const unsigned char* data, size_t length, sActionLock& lock);

// Command 6 on the "MAIN" thread; a request that is no record is ignored.
void executeActionLock(cMainWindow* window, const sTransaction& request);
