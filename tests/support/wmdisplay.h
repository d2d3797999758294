#pragma once
// A display of a test's own with a real window manager, for what only one
// shows: frames added some time after a window is shown, and its own
// placement of windows. Xvfb at the given size, on a display number it picks
// itself and reachable only through an abstract socket (it writes no file),
// and openbox, both with their home, settings and cache in the test's folder.
// The programs run on it get the same folders, and no GL driver.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

class WmDisplay {
  public:
    // `folder`: the test's temporary folder.
    WmDisplay(const QSize& size, const QString& folder);
    ~WmDisplay();
    WmDisplay(const WmDisplay&) = delete;
    WmDisplay& operator=(const WmDisplay&) = delete;

    // False, saying why, when Xvfb or openbox is missing or does not start.
    bool start(QString* whyNot);
    // Ends the X server at once (SIGKILL), as one that crashes ends, and the
    // window manager with it: the programs on the display lose it. Returns
    // once both have ended.
    void endServer();
    // The environment of a Qt program that is to run on the display.
    QProcessEnvironment environment() const;

  private:
    bool startServer(QString* whyNot);
    bool startWindowManager(QString* whyNot);
    static void stop(QProcess& process);

    const QSize size;
    const QString folder;
    QString display;
    QProcess server;
    QProcess windowManager;
};
