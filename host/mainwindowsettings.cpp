// The host's stored settings: organisation "Varnholt", application "Pelvora",
// group "cMainWindow".

#include "cmainwindow.h"

#include "diag.h"
#include "settingsfilewrite.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

// Port names are kept free of full stops, spaces and backslashes.
QString cleanPortName(QString name) {
    return name.remove(QRegularExpression("[. \\\\]"));
}

Qt::ToolBarArea areaFromStored(int stored) {
    switch (stored) {
    case 2:
        return Qt::RightToolBarArea;
    case 8:
        return Qt::BottomToolBarArea;
    case 1:
        return Qt::LeftToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

// `rect` no larger than `area` and moved into it as far as it sticks out.
QRect fittedInto(QRect rect, const QRect& area) {
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveLeft(qBound(area.left(), rect.left(), area.right() + 1 - rect.width()));
    rect.moveTop(qBound(area.top(), rect.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

// A window from another screen set-up, or a hostile value, would be out of
// reach or take memory for every pixel of it: it comes back as large as it
// was and where it was as far as the screen it was on allows (the first
// screen when it lies on none). Null for an empty one, or without a screen.
QRect onScreen(const QRect& rect) {
    if (!rect.isValid()) return QRect();
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? fittedInto(rect, screen->availableGeometry()) : QRect();
}

// A stored number truncated to a whole number; one that is no number, or
// beyond the range of an int, gives `fallback`.
int truncatedOr(double value, int fallback) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return fallback;
    return static_cast<int>(value);
}

bool writesToFile(const cThread& port) {
    FILE* out = port.out.load();
    return out && out != stdout;
}

} // namespace

void cMainWindow::loadApplicationSettings() {
    diag::print(logStream(), "cMainWindow: Loading application settings\n");
    cSettingsFile file("Varnholt", "Pelvora");
    QSettings& settings = file.store();
    settings.beginGroup("cMainWindow");

    appSettings.settingsVersion = truncatedOr(settings.value("Settings version", 1).toDouble(), 1);
    appSettings.language = settings.value("Language", "1").toInt();
    appSettings.serialPort = cleanPortName(settings.value("Serial port", "COM1").toString());
    if (appSettings.serialPort.isEmpty()) appSettings.serialPort = "COM1";

    QFont storedFont;
    if (settings.contains("Font") && storedFont.fromString(settings.value("Font").toString()))
        setFont(storedFont);

    const QRect firstGeometry(QPoint(20, 20), QPoint(519, 319));
    const QRect storedGeometry = onScreen(settings.value("Geometry", firstGeometry).toRect());
    setGeometry(storedGeometry.isNull() ? firstGeometry : storedGeometry);
    ui->mainToolBar->setOrientation(settings.value("Toolbar orientation").toInt() == 1 ? Qt::Horizontal
                                                                                       : Qt::Vertical);
    ui->mainToolBar->setGeometry(settings.value("Toolbar geometry").toRect());
    if (settings.value("Maximized").toBool()) setWindowState(windowState() | Qt::WindowMaximized);
    addToolBar(areaFromStored(settings.value("Toolbar area", "4").toInt()), ui->mainToolBar);

    if (writesToFile(genericPort))
        genericPort.setDebug(settings.value("Enable RS-485 debug", "false").toBool());
    settings.endGroup();
}

void cMainWindow::saveApplicationSettings() {
    diag::print(logStream(), "cMainWindow: Saving application settings\n");
    cSettingsFile file("Varnholt", "Pelvora");
    QSettings& settings = file.store();
    settings.beginGroup("cMainWindow");

    settings.setValue("Settings version", appSettings.settingsVersion);
    settings.setValue("Language", appSettings.language);
    appSettings.serialPort = cleanPortName(appSettings.serialPort);
    settings.setValue("Serial port", appSettings.serialPort);
    settings.setValue("Font", font());
    // A maximised window keeps the normal geometry of an earlier run.
    if (!isMaximized()) settings.setValue("Geometry", geometry());
    settings.setValue("Maximized", isMaximized());
    settings.setValue("Toolbar orientation", ui->mainToolBar->orientation() == Qt::Horizontal ? "1" : "0");
    settings.setValue("Toolbar geometry", ui->mainToolBar->geometry());
    settings.setValue("Toolbar area", static_cast<int>(toolBarArea(ui->mainToolBar)));
    if (writesToFile(genericPort))
        settings.setValue("Enable RS-485 debug", static_cast<bool>(genericPort.debug));
    settings.endGroup();
    if (file.write(nullptr)) return;
    // At the end the box is not shown; the error output still reaches the
    // operator, where the log may be a file.
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = "Pelvora: " + tr("Settings");
    request.text = tr("The window's settings could not be written to %1. The next start uses the ones "
                      "stored before.")
                       .arg(file.fileName());
    diag::print(logStream(), "cMainWindow: %s\n", request.text.toUtf8().constData());
    userprompt::tell(request);
}

// The stored geometry was fitted to the screen without the window's frame,
// which a window manager adds only once the window is shown.
void cMainWindow::keepFrameOnScreen() {
    if (frameKeptOnScreen) return;
    frameKeptOnScreen = true;
    if (isMaximized() || isFullScreen() || !screen() || !windowHandle()) return;
    const QRect frame = frameGeometry();
    const QRect area = screen()->availableGeometry();
    if (!area.contains(frame)) setGeometry(fittedInto(frame, area) - windowHandle()->frameMargins());
}

// Only when what is shown asks for more than before: a window the operator
// made smaller stays so while the values in it change. The least width,
// which a label's changing text does not move, and the height it would
// like: a list asks there for all its rows, which it scrolls where the
// screen has no room for them.
void cMainWindow::fitDisplayArea() {
    const QSize least = ui->display->minimumSizeHint();
    const QSize wanted(least.width(), qMax(least.height(), ui->display->sizeHint().height()));
    const QSize before = displayWanted;
    displayWanted = wanted;
    const QScreen* shownOn = screen();
    if (!shownOn || !isVisible() || isMaximized() || isFullScreen()) return;
    if (wanted.width() <= before.width() && wanted.height() <= before.height()) return;
    const QSize missing = (wanted - ui->displayScrollArea->viewport()->size()).expandedTo(QSize(0, 0));
    // As far as the screen has room right of and below the frame.
    const QRect free = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize room =
        QSize(free.right() - frame.right(), free.bottom() - frame.bottom()).expandedTo(QSize(0, 0));
    const QSize grow = missing.boundedTo(room);
    if (!grow.isNull()) resize(size() + grow);
}
