#pragma once
// A real host window on the offscreen platform, and a transmitter whose
// thread runs a body that the test gives it in place of the polling cycle.

#include "capture.h"
#include "cj3.h"
#include "cmainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class cScriptedJ3 : public cJ3 {
  public:
    using Body = std::function<void(cScriptedJ3&)>;

    cScriptedJ3(cMainWindow* host, const std::string& portName, unsigned char address = 1)
        : cJ3(nullptr, host, address, portName.c_str(), "J 000000") {}
    ~cScriptedJ3() override { stopAndWait(); }

    void start(Body run) {
        body = std::move(run);
        startHandler(THREAD_HANDLER, nullptr, "");
    }
    // Until the thread is asked to stop.
    void idle() {
        while (running)
            sleepUnlessStopped(10);
    }
    bool waitForEnd(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!stopped && timer.elapsed() < ms)
            QThread::msleep(1);
        return stopped;
    }

  protected:
    void threadHandler(void*) override {
        if (body) body(*this);
    }

  private:
    Body body;
};

// The window's streams are captured: a transmitter takes them as its own.
struct HostWindow {
    StreamCapture out;
    StreamCapture err;
    QTemporaryDir programDir;
    std::unique_ptr<cMainWindow> window{
        std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", out.file(), err.file())};

    cMainWindow* get() const { return window.get(); }
};
