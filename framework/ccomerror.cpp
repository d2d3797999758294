#include "ccomerror.h"

#include "cserial.h"
#include "diag.h"
#include "syserror.h"
#include "userprompt.h"

#include <cstring>
#include <set>

namespace {

// The ports whose current outage the user has been told about, by name: a
// port is reopened as a new object after it closed itself.
std::mutex outageMutex;
std::set<std::string> portsInOutage;

// True the first time for a port in an outage; a port without a name is
// always told.
bool firstOfOutage(const std::string& port) {
    if (port.empty()) return true;
    std::lock_guard<std::mutex> guard(outageMutex);
    return portsInOutage.insert(port).second;
}

} // namespace

cComError::cComError(cSerial* owner) : owner(owner) {
    text[0] = '\0';
}

cComError::~cComError() = default;

std::string cComError::lastText() const {
    std::lock_guard<std::mutex> guard(textMutex);
    return text;
}

bool cComError::report(unsigned int id, const char* what) {
    const unsigned lastCode = platform::lastError();
    const std::string systemText = platform::lastErrorText();
    if (!what) what = "";
    char message[COM_ERROR_TEXT_SIZE];
    std::snprintf(message, sizeof message, "%s\nError code %d: %s", what, int(lastCode), systemText.c_str());
    {
        std::lock_guard<std::mutex> guard(textMutex);
        std::memcpy(text, message, sizeof text);
    }
    code = static_cast<unsigned short>(lastCode);

    // A requester waiting on a port that is denied to us must not keep waiting.
    if (lastCode == platform::ERROR_ACCESS_DENIED && owner) owner->enabled = false;
    if (lastCode == platform::ERROR_NONE) return false;
    ++errors;

    const bool quiet = lastCode == platform::ERROR_NO_SUCH_PORT ||
                       lastCode == platform::ERROR_ACCESS_DENIED ||
                       lastCode == platform::ERROR_OPERATION_ABORTED;
    if (!quiet) showMessage(message);

    FILE* f = owner ? owner->errStream() : stderr;
    const std::string tag = owner ? owner->tag() : std::string("NULL");
    diag::print(f, "cSerial @ 0x%08X: %s %s -> Error 0x%04X: %s\n", id, tag.c_str(), what, lastCode, message);
    return true;
}

void cComError::endOutage() {
    const std::string port = owner ? owner->portNameNow() : std::string();
    if (port.empty()) return;
    std::lock_guard<std::mutex> guard(outageMutex);
    portsInOutage.erase(port);
}

void cComError::showMessage(const char* message) const {
    const std::string port = owner ? owner->portNameNow() : std::string();
    if (!firstOfOutage(port)) return;
    userprompt::Request request;
    request.icon = userprompt::Critical;
    // Boxes of several adapters stand together: each says which it is about.
    request.title = port.empty() ? QStringLiteral("ERROR") : "ERROR: " + QString::fromStdString(port);
    request.text = QString::fromUtf8(message);
    request.buttons = QMessageBox::Ok;
    // The port's thread goes on at once: requesters time out on it, and a
    // quit may be waiting for it to stop. An adapter that keeps coming and
    // going brings no second box while its first still stands.
    userprompt::tell(request, QString::fromStdString(port));
}
