// The shared serial ports: one port object per device name for the whole
// program, counted by its users, opened by the first and closed by the last.

#include "cmainwindow.h"

#include "diag.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

// Opening starts a thread and may report an error; closing stops a thread
// that may be in the middle of an exchange. A user of the same name waits
// that long for either to end, in short steps.
constexpr auto transitWait = std::chrono::seconds(10);
constexpr auto transitStep = std::chrono::milliseconds(10);

// A device's thread that is asked to stop gives up waiting for a port.
bool callerAskedToStop() {
    auto* caller = dynamic_cast<cThread*>(QThread::currentThread());
    return caller && !caller->running;
}

void retag(cSerial* port, const std::string& tag) {
    const std::string old = port->tag();
    if (old == tag) return;
    diag::print(port->outStream(), "cThread @ 0x%08X: Thread tag changed from '%s' to '%s'\n",
                diag::logId(reinterpret_cast<const void*>(port->id)), old.c_str(), tag.c_str());
    port->setTag(tag);
}

} // namespace

cSerial* cMainWindow::listedPort(const std::string& name) const {
    for (cSerial* port : ports)
        if (port->portNameNow() == name) return port;
    return nullptr;
}

cMainWindow::sPortTransit* cMainWindow::portTransit(const std::string& name) {
    for (sPortTransit& transit : portTransits)
        if (transit.name == name) return &transit;
    return nullptr;
}

void cMainWindow::endPortTransit(const cSerial* port) {
    portTransits.erase(std::remove_if(portTransits.begin(), portTransits.end(),
                                      [port](const sPortTransit& t) { return t.port == port; }),
                       portTransits.end());
    portListChanged.notify_all();
}

cSerial* cMainWindow::openPort(const std::string& name) {
    std::unique_lock<std::mutex> listLock(portListMutex);
    std::shared_ptr<int> awaited;
    const auto deadline = Clock::now() + transitWait;
    for (;;) {
        if (cSerial* port = listedPort(name)) {
            ++port->users;
            return port;
        }
        // The open this call waited for failed, and has told the user why.
        if (awaited && *awaited < 0) return nullptr;
        sPortTransit* transit = portTransit(name);
        if (!transit) break;
        if (!transit->closing) awaited = transit->outcome;
        if (Clock::now() >= deadline || callerAskedToStop()) {
            diag::print(stderr, "ERROR: Gave up waiting for port '%s'\n", name.c_str());
            return nullptr;
        }
        portListChanged.wait_for(listLock, transitStep);
    }
    return openNewPort(name, listLock);
}

cSerial* cMainWindow::openNewPort(const std::string& name, std::unique_lock<std::mutex>& listLock) {
    auto outcome = std::make_shared<int>(0);
    portTransits.push_back(sPortTransit{name, nullptr, false, false, outcome});
    listLock.unlock();

    emit statusBarMsgSignal("Opening: " + QString::fromUtf8(name.c_str()));
    auto made = std::make_unique<cSerial>("GENERIC SERIAL PORT", stdout, stderr);
    cSerial* port = made.get();
    listLock.lock();
    ownedPorts.push_back(std::move(made));
    // Other names come and go meanwhile, so the entry is looked up anew each time.
    auto own = [this, &outcome]() -> sPortTransit& {
        return *std::find_if(portTransits.begin(), portTransits.end(),
                             [&outcome](const sPortTransit& t) { return t.outcome == outcome; });
    };
    own().port = port;
    listLock.unlock();

    const bool opened = port->open(name);
    retag(port, opened ? name : "NotUsedCom");
    if (opened) {
        listLock.lock();
        if (!own().cancelled) {
            port->users = 1;
            ports.append(port);
            *outcome = 1;
            endPortTransit(port);
            return port;
        }
        listLock.unlock();
    }

    port->close();
    listLock.lock();
    *outcome = -1;
    endPortTransit(port);
    // Nobody was handed a port that did not open: it goes now, so that a
    // device retrying a missing port does not pile them up.
    std::vector<std::unique_ptr<cSerial>> unreachable = releasePort(port);
    listLock.unlock();
    unreachable.clear();
    diag::print(stderr, "Comport Closed\n");
    return nullptr;
}

std::vector<std::unique_ptr<cSerial>> cMainWindow::releasePort(cSerial* port) {
    const auto owned = std::find_if(ownedPorts.begin(), ownedPorts.end(),
                                    [port](const std::unique_ptr<cSerial>& p) { return p.get() == port; });
    if (owned != ownedPorts.end()) {
        releasedPorts.push_back(std::move(*owned));
        ownedPorts.erase(owned);
    }
    // A thread that did not stop within its close's bound is still using its
    // object; it goes with a later release, once that thread has ended.
    const auto ended = std::stable_partition(releasedPorts.begin(), releasedPorts.end(),
                                             [](const std::unique_ptr<cSerial>& p) { return p->isRunning(); });
    std::vector<std::unique_ptr<cSerial>> unreachable(std::make_move_iterator(ended),
                                                      std::make_move_iterator(releasedPorts.end()));
    releasedPorts.erase(ended, releasedPorts.end());
    return unreachable;
}

void cMainWindow::closePort(cSerial* port) {
    if (!port) return;
    std::unique_lock<std::mutex> listLock(portListMutex);
    if (!ports.contains(port)) {
        listLock.unlock();
        diag::print(stderr, "ERROR: Trying to close port that is not in port list\n");
        port->close();
        return;
    }
    if (--port->users > 0) return;
    ports.removeOne(port);
    portTransits.push_back(sPortTransit{port->portNameNow(), port, true, false, nullptr});
    listLock.unlock();

    port->close();
    listLock.lock();
    endPortTransit(port);
    // Its last user has let go and nobody else was handed it: nothing can
    // reach it any more, and a port per adapter return would add up over weeks.
    std::vector<std::unique_ptr<cSerial>> unreachable = releasePort(port);
    listLock.unlock();
}

void cMainWindow::closeAllPorts() {
    QVector<cSerial*> closing;
    {
        std::lock_guard<std::mutex> listGuard(portListMutex);
        closing.swap(ports);
        for (cSerial* port : closing)
            portTransits.push_back(sPortTransit{port->portNameNow(), port, true, false, nullptr});
        // Their openers close them as soon as their open returns.
        for (sPortTransit& transit : portTransits)
            if (!transit.closing) transit.cancelled = true;
    }
    for (cSerial* port : closing)
        port->close();
    {
        std::lock_guard<std::mutex> listGuard(portListMutex);
        for (cSerial* port : closing)
            endPortTransit(port);
    }
    diag::print(stderr, "MainWin: closing all ports\n");
}

void cMainWindow::deletePortObjects() {
    std::vector<std::unique_ptr<cSerial>> doomed;
    {
        std::lock_guard<std::mutex> listGuard(portListMutex);
        ports.clear();
        doomed.swap(ownedPorts);
        std::move(releasedPorts.begin(), releasedPorts.end(), std::back_inserter(doomed));
        releasedPorts.clear();
    }
}
