#include "ccomerror.h"

#include "cserial.h"
#include "diag.h"
#include "syserror.h"
#include "userprompt.h"

#include <QThread>

#include <cstring>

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

    const bool quiet = lastCode == platform::ERROR_NO_SUCH_PORT ||
                       lastCode == platform::ERROR_ACCESS_DENIED ||
                       lastCode == platform::ERROR_OPERATION_ABORTED;
    if (!quiet) showMessage(message);

    FILE* f = owner ? owner->errStream() : stderr;
    const std::string tag = owner ? owner->tag() : std::string("NULL");
    diag::print(f, "cSerial @ 0x%08X: %s %s -> Error 0x%04X: %s\n", id, tag.c_str(), what, lastCode, message);
    return true;
}

void cComError::showMessage(const char* message) const {
    userprompt::Request request;
    request.icon = userprompt::Critical;
    request.title = "ERROR";
    request.text = QString::fromUtf8(message);
    request.buttons = QMessageBox::Ok;
    // A work thread waits for the box only while it is not asked to stop: its
    // owner may be waiting for it on the GUI thread.
    std::function<bool()> keepWaiting;
    if (auto* reporter = dynamic_cast<cThread*>(QThread::currentThread()))
        keepWaiting = [reporter] { return reporter->running.load(); };
    userprompt::ask(request, keepWaiting);
}
