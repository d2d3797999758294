#include "userprompt.h"

#include "diag.h"
#include "fittingbox.h"
#include "toldbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>

namespace userprompt {

namespace {

const char* const answererProperty = "_pelvora_prompt_answerer";
const char* const endingProperty = "_pelvora_prompt_ending";
const char* const toldKeyProperty = "_pelvora_told_key";
const char* const toldByProperty = "_pelvora_told_by";
const char* const buttonIconProperty = "_pelvora_button_icon_";
constexpr int waitStepMs = 5;

// Its address is this copy's own among the copies of this code that the
// program and each plug-in library hold: it marks the boxes this copy made.
char thisCopy = 0;

quintptr thisCopyMark() {
    return reinterpret_cast<quintptr>(&thisCopy);
}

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
    cFittingBox box(boxIcon(request.icon), request.title, request.text, request.buttons, request.parent);
    shareButtonIcons(&box);
    if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void logOnly(const Request& request) {
    diag::print(stderr, "%s: %s\n", request.title.toUtf8().constData(), request.text.toUtf8().constData());
}

// The boxes told so far that still stand. They carry their key themselves,
// so a box's closing frees its key whichever library's copy of this code
// told it, and nothing has to be called back when it goes.
QList<QMessageBox*> standingToldBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window))
            if (box->isVisible() && box->property(toldKeyProperty).isValid()) boxes << box;
    return boxes;
}

bool sameTold(const QMessageBox* box, const Request& request, const QString& key) {
    if (!key.isEmpty()) return box->property(toldKeyProperty).toString() == key;
    return box->windowTitle() == request.title && box->text() == request.text;
}

void showWithoutWaiting(const Request& request, const QString& key) {
    if (ending()) {
        logOnly(request);
        return;
    }
    if (Answerer a = answerer()) {
        a(request);
        return;
    }
    const QList<QMessageBox*> standing = standingToldBoxes();
    for (const QMessageBox* box : standing)
        if (sameTold(box, request, key)) {
            logOnly(request);
            return;
        }
    auto* box = new cToldBox(boxIcon(request.icon), request.title, request.text, request.buttons);
    shareButtonIcons(box);
    box->setProperty(toldKeyProperty, key);
    box->setProperty(toldByProperty, QVariant::fromValue(thisCopyMark()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// What is shown for `request`: a widget of another thread's caller is not
// ours to touch on the GUI thread.
Request shownFor(const Request& request, bool keepParent) {
    Request shown = request;
    shown.buttons = answerable(request.buttons);
    if (!keepParent) shown.parent = nullptr;
    return shown;
}

struct Pending {
    Request request;
    QString key;
    bool waited = true;
    std::atomic<bool> done{false};
    std::atomic<int> answer{QMessageBox::NoButton};
};

std::mutex queueMutex;
std::deque<std::shared_ptr<Pending>> queue;
// What the calls of showQueued are posted to, made with the first: deleted
// as the library goes, it takes those still posted with it, whose code goes
// too. Under queueMutex.
QObject* relay = nullptr;

// Runs on the GUI thread: shows every request that work threads have queued.
void showQueued() {
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            if (queue.empty()) return;
            next = queue.front();
            queue.pop_front();
        }
        if (next->waited)
            next->answer = showOnGuiThread(next->request);
        else
            showWithoutWaiting(next->request, next->key);
        next->done = true;
    }
}

// From a work thread. The call is posted under the lock, as the GUI thread
// may take the relay away.
void post(const std::shared_ptr<Pending>& pending) {
    std::lock_guard<std::mutex> guard(queueMutex);
    queue.push_back(pending);
    if (!relay) {
        relay = new QObject;
        relay->moveToThread(QCoreApplication::instance()->thread());
    }
    QMetaObject::invokeMethod(relay, &showQueued, Qt::QueuedConnection);
}

} // namespace

void deleteOwnBoxes() {
    std::deque<std::shared_ptr<Pending>> unshown;
    QObject* posted = nullptr;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        unshown.swap(queue);
        std::swap(posted, relay);
    }
    delete posted;
    for (const std::shared_ptr<Pending>& pending : unshown) {
        logOnly(pending->request);
        pending->done = true;
    }
    if (!hasGui()) return;
    QList<QPointer<QWidget>> own;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->property(toldByProperty).value<quintptr>() == thisCopyMark()) own << window;
    for (const QPointer<QWidget>& box : own) {
        if (!box) continue;
        // Told, not yet read: it must not go unseen.
        if (box->isVisible()) {
            Request said;
            said.title = box->windowTitle();
            said.text = static_cast<QMessageBox*>(box.data())->text();
            logOnly(said);
        }
        delete box.data();
    }
}

bool hasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void shareButtonIcons(QMessageBox* box) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !box) return;
    for (QAbstractButton* button : box->buttons()) {
        if (button->icon().isNull()) continue;
        const QByteArray name = buttonIconProperty + QByteArray::number(int(box->standardButton(button)));
        const QVariant shared = app->property(name.constData());
        if (shared.canConvert<QIcon>())
            button->setIcon(shared.value<QIcon>());
        else
            app->setProperty(name.constData(), QVariant::fromValue(button->icon()));
    }
}

void setAnswerer(Answerer a) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(answererProperty, QVariant::fromValue(reinterpret_cast<quintptr>(a)));
}

void setEnding(bool ending) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(endingProperty, ending);
}

bool ending() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(endingProperty).toBool();
}

Answerer answerer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return reinterpret_cast<Answerer>(app->property(answererProperty).value<quintptr>());
}

QMessageBox::StandardButtons answerable(QMessageBox::StandardButtons buttons) {
    return buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok);
}

void tell(const Request& request, const QString& key) {
    if (!hasGui()) {
        logOnly(request);
        return;
    }
    const Request shown = shownFor(request, false);
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        showWithoutWaiting(shown, key);
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->request = shown;
    pending->key = key;
    pending->waited = false;
    post(pending);
}

QMessageBox::StandardButton ask(const Request& request, const std::function<bool()>& keepWaiting) {
    if (!hasGui()) {
        logOnly(request);
        return QMessageBox::NoButton;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) return showOnGuiThread(shownFor(request, true));

    // The request is handed over through a queue of our own rather than
    // captured in the posted call, so the hand-over is visible to the thread
    // sanitizer. The state outlives a caller that stops waiting; the box then
    // still shows.
    auto pending = std::make_shared<Pending>();
    pending->request = shownFor(request, false);
    post(pending);

    while (!pending->done) {
        if (!keepWaiting || !keepWaiting()) return QMessageBox::NoButton;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitStepMs));
    }
    return static_cast<QMessageBox::StandardButton>(pending->answer.load());
}

} // namespace userprompt
