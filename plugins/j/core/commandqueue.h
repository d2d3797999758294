#pragma once
// The plug-in's helpers for acting on a transmitter: queue one command into
// its command ring (the host shows an action lock while a bus command runs),
// queue the zero point of a pressure sensor, ask the window for a message
// box, translate a text. All may be called from any thread.

#include "jtr.h"

#include <QString>
#include <QStringList>

class cJ3;
class cMainWindow;

// A caller that waits is released when the ring has run dry up to its command,
// when the transmitter's thread or its port's thread stops (a transmitter
// without a port counts as stopped), or at the latest after this long.
constexpr int QUEUE_WAIT_BOUND_MS = 10 * 60 * 1000;

// Queues `command` with `length` bytes of `data` in stored order (null data
// or length 0: the command's default request). Returns whether it was queued.
bool queueCommand(cJ3* device, unsigned char command, const unsigned char* data, unsigned short length,
                  bool wait, unsigned char timeoutSeconds);

// The two halves of queueCommand, for a caller that needs its command's
// result: the slot filled (-1: nothing queued), and the wait for it. When
// the wait returns true, the command has run and its slot holds its status
// and reply.
int queueCommandSlot(cJ3* device, unsigned char command, const unsigned char* data, unsigned short length,
                     unsigned char timeoutSeconds);
bool waitForCommand(cJ3* device, int slot);

// Queues "Set zero point" for sensor 0 (P1) or 2 (P2) and waits for it; a
// pressure of 0.0 sends the sensor alone, any other also the pressure in bar.
// Returns whether it was queued.
bool setPressureSensor(cJ3* device, unsigned char sensor, float pressureBar);

// A non-waiting message box of the window: 1 information, 2 warning,
// 3 critical, 4 question; button Ok.
void popup(cMainWindow* window, int icon, const QString& title, const QString& text);


// The translation of a text with printf-style placeholders, filled in order
// with `values`, which the caller has formatted already. A translation is
// never used as a format: one whose placeholders differ from the source's is
// passed over for the English text.
QString trFormat(const char* source, const QStringList& values);
