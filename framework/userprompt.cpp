#include "userprompt.h"

#include "diag.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace userprompt {

namespace {

const char* const answererProperty = "_pelvora_prompt_answerer";
constexpr int waitStepMs = 5;

QMessageBox::Icon boxIcon(Icon icon) {
    switch (icon) {
    case Information: return QMessageBox::Information;
    case Warning: return QMessageBox::Warning;
    case Critical: return QMessageBox::Critical;
    case Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton showOnGuiThread(const Request& request) {
    if (Answerer a = answerer()) return a(request);
    QMessageBox box(boxIcon(request.icon), request.title, request.text, request.buttons, request.parent);
    if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void logOnly(const Request& request) {
    diag::print(stderr, "%s: %s\n", request.title.toUtf8().constData(), request.text.toUtf8().constData());
}

} // namespace

bool hasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void setAnswerer(Answerer a) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(answererProperty, QVariant::fromValue(reinterpret_cast<quintptr>(a)));
}

Answerer answerer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return reinterpret_cast<Answerer>(app->property(answererProperty).value<quintptr>());
}

QMessageBox::StandardButton ask(const Request& request, const std::function<bool()>& keepWaiting) {
    if (!hasGui()) {
        logOnly(request);
        return QMessageBox::NoButton;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) return showOnGuiThread(request);

    // The state outlives a caller that stops waiting; the box then still shows.
    struct Pending {
        std::atomic<bool> done{false};
        std::atomic<int> answer{QMessageBox::NoButton};
    };
    auto pending = std::make_shared<Pending>();
    Request copy = request;
    copy.parent = nullptr; // a widget of another thread's caller is not ours to touch here
    QMetaObject::invokeMethod(
        app,
        [pending, copy] {
            pending->answer = showOnGuiThread(copy);
            pending->done = true;
        },
        Qt::QueuedConnection);

    while (!pending->done) {
        if (!keepWaiting || !keepWaiting()) return QMessageBox::NoButton;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitStepMs));
    }
    return static_cast<QMessageBox::StandardButton>(pending->answer.load());
}

} // namespace userprompt
