// The plug-in's transmitter views in a real host window, without a bus:
// the tree items, the removal of offline views, the menu, the selection, the
// enabled state and blinking of what the user sees, the plug-in settings and
// the command thread's handling of its records.

#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cplugindialog.h"
#include "devicefixture.h"
#include "filequestion.h"
#include "jforms.h"
#include "lockholder.h"
#include "testmain.h"
#include "ui_setup.h"
#include "userprompt.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

extern std::atomic<bool> rmDevGuiPending;

namespace {

struct sViewData {
    unsigned char address;
    std::uint32_t serialNumber;
    const char* port;
};

int fileQuestions = 0;
QString countFileQuestion(const filequestion::Request&) {
    ++fileQuestions;
    return QString();
}

// Runs while the next question is up, as the operator's time before the
// answer Yes.
std::function<void()> whileAsked;
QMessageBox::StandardButton yesAfterWhileAsked(const userprompt::Request&) {
    if (const std::function<void()> before = std::exchange(whileAsked, nullptr)) before();
    return QMessageBox::Yes;
}

QStringList texts(const QList<QAction*>& actions) {
    QStringList list;
    for (const QAction* action : actions)
        list << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return list;
}

} // namespace

class TestTransmitterList : public QObject {
    Q_OBJECT

  public:
    TestTransmitterList() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;

    QTreeWidget* tree() const { return host->get()->findChild<QTreeWidget*>("pluginTree"); }

    void make() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        tree()->addTopLevelItem(plugin->treeItem);
    }
    // Views that are never started: their flags are the test's to set.
    cJ3ui* addView(const sViewData& data) {
        auto* view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                               data.address, data.port);
        view->settings.serialNumber = data.serialNumber;
        view->setUserTag(QString::asprintf("%06u", unsigned(data.serialNumber)));
        view->initialising = false;
        plugin->transmitters.append(view);
        return view;
    }
    void addViews(int count) {
        for (int i = 0; i < count; ++i)
            addView({static_cast<unsigned char>(i + 1), 100u + unsigned(i), "/dev/ttyUSB0"});
        plugin->mkTreeItems();
    }

  private slots:
    void init() { userprompt::setAnswerer(nullptr); }
    void cleanup() {
        userprompt::setEnding(false);
        plugin.reset();
        host.reset();
    }

    void treeItemsFollowTheList() {
        make();
        addView({1, 11, "/dev/ttyUSB0"});
        addView({12, 1234567, "/dev/ttyUSB1"});
        addView({250, 7, nullptr});
        plugin->mkTreeItems();
        plugin->mkTreeItems();
        QTreeWidgetItem* top = plugin->treeItem;
        QCOMPARE(top->childCount(), 3);
        const QStringList expected[] = {{"000011", "000011", "001", "/dev/ttyUSB0"},
                                        {"1234567", "1234567", "012", "/dev/ttyUSB1"},
                                        {"000007", "000007", "250", ""}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(top->child(i), plugin->transmitters[i]->treeItem);
            for (int column = 0; column < 4; ++column)
                QCOMPARE(top->child(i)->text(column), expected[i][column]);
        }
    }

    // The polling thread replaces a transmitter's block under its lock: the
    // tree reads it only under that lock, and keeps what it showed while the
    // lock is busy.
    void treeItemsReadTheTransmitterUnderItsLock() {
        make();
        cJ3ui* view = addView({1, 11, "/dev/ttyUSB0"});
        plugin->mkTreeItems();
        QTreeWidgetItem* item = plugin->treeItem->child(0);
        {
            cLockHolder<cJ3> holder(*view);
            QVERIFY(holder.held);
            view->settings.serialNumber = 22;
            view->settings.address = 2;
            plugin->mkTreeItems();
            QCOMPARE(item->text(1), QString("000011"));
            QCOMPARE(item->text(2), QString("001"));
        }
        plugin->mkTreeItems();
        QCOMPARE(item->text(1), QString("000022"));
        QCOMPARE(item->text(2), QString("002"));
    }

    void offlineViewsAreRemoved_data() {
        QTest::addColumn<QString>("online"); // one letter a view: 1 online, 0 offline
        QTest::addColumn<int>("current");    // index of the selected view, -1 none
        QTest::addColumn<QString>("kept");   // serial numbers left, in order
        QTest::addColumn<bool>("currentKept");
        QTest::newRow("two offline side by side") << "1001" << 0 << "100,103" << true;
        QTest::newRow("the selected one goes") << "101" << 1 << "100,102" << false;
        QTest::newRow("all offline") << "000" << -1 << "" << false;
        QTest::newRow("none offline") << "11" << 1 << "100,101" << true;
    }
    void offlineViewsAreRemoved() {
        QFETCH(QString, online);
        QFETCH(int, current);
        QFETCH(QString, kept);
        QFETCH(bool, currentKept);
        make();
        addViews(online.size());
        QVector<QPointer<cJ3ui>> views;
        for (int i = 0; i < online.size(); ++i) {
            plugin->transmitters[i]->online = online[i] == '1';
            views << plugin->transmitters[i];
        }
        cJ3ui* selected = current >= 0 ? plugin->transmitters[current] : nullptr;
        plugin->selected = selected;

        bool attempted = false;
        rmDevGuiPending = true;
        plugin->rmDevGui(&attempted);
        QVERIFY(!rmDevGuiPending);
        QCOMPARE(attempted, online.contains('0'));

        QStringList left;
        for (const cJ3ui* view : plugin->transmitters)
            left << QString::number(view->settings.serialNumber);
        QCOMPARE(left.join(','), kept);
        QCOMPARE(plugin->treeItem->childCount(), plugin->transmitters.size());
        for (int i = 0; i < plugin->transmitters.size(); ++i)
            QCOMPARE(plugin->treeItem->child(i), plugin->transmitters[i]->treeItem);
        QCOMPARE(plugin->selected, currentKept ? selected : nullptr);

        // Removed views are freed once nothing runs in them any more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < online.size(); ++i)
            QCOMPARE(views[i].isNull(), online[i] == '0');
    }

    void dataLogClosesWithTheView_data() {
        QTest::addColumn<bool>("removed"); // else the plug-in shuts down
        QTest::newRow("removed") << true;
        QTest::newRow("shutdown") << false;
    }
    void dataLogClosesWithTheView() {
        QFETCH(bool, removed);
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        QTemporaryDir logDir;
        plugin->uiSetup->logDirPath->setText(logDir.path());
        QVERIFY(plugin->openDataLog(view, logDir.path()));
        host->out.clear();
        if (removed) {
            view->online = false;
            bool attempted = false;
            plugin->rmDevGui(&attempted);
        } else {
            plugin->shutdown();
            QVERIFY(!view->logFile);
        }
        QVERIFY(host->out.text().contains("J plugin: Closed data log file '" +
                                          logDir.filePath("J 000000.txt") + "'\n"));
    }

    void menuFollowsTheSelection_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("factoryMode");
        QTest::addColumn<QStringList>("entries");
        const QString add = "J: Add a new transmitter";
        const QString remove = "J: Remove transmitter";
        const QString id = "J - 000100: Change MODBUS ID";
        const QString mode = "J - 000100: Change mode";
        const QString load = "J - 000100: Load transmitter settings from file";
        const QString save = "J - 000100: Save transmitter settings to file";
        const QString factory = "J - 000100: Factory Setup";
        QTest::newRow("nothing selected") << false << 1 << false << QStringList{add, "|"};
        QTest::newRow("type 0 has no mode change")
            << true << 0 << false << QStringList{add, "|", remove, id, load, save, factory};
        QTest::newRow("type 2") << true << 2 << true
                                << QStringList{add, "|", remove, id, mode, load, save, factory};
    }
    void menuFollowsTheSelection() {
        QFETCH(bool, selected);
        QFETCH(int, type);
        QFETCH(bool, factoryMode);
        QFETCH(QStringList, entries);
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        view->settings.data.type = static_cast<std::uint8_t>(type);
        if (selected) {
            tree()->setCurrentItem(view->treeItem);
            host->get()->currentItem = view->treeItem;
            plugin->selected = view;
        }
        host->get()->factoryMode = factoryMode;
        QMenu menu;
        QToolBar toolBar;
        QSignalSpy locks(host->get(), &cMainWindow::appLockSignal);
        plugin->mkMenu(&menu, &toolBar);
        QCOMPARE(texts(menu.actions()), entries);
        QCOMPARE(texts(toolBar.actions()), entries);
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks[0][0].toBool(), true);
        QCOMPARE(locks[1][0].toBool(), false);
        QCOMPARE(plugin->factoryAction->isVisible(), selected && factoryMode);
        QVERIFY(plugin->factoryAction->shortcut().isEmpty());
        QCOMPARE(plugin->chModeAction->shortcut(), QKeySequence(QKeySequence::AddTab));
        QCOMPARE(plugin->removeAction->isEnabled(), selected);
        QCOMPARE(plugin->loadAction->isVisible(), selected);
    }

    // The entries name the transmitter they act on, the selected one, also
    // when the tree's current item is another; once another is selected
    // without the menus being made anew, an entry acts on none and says so.
    void entryActsOnTheTransmitterItNames_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("action");
        QTest::newRow("change MODBUS ID") << "chIDAction"
                                          << "Change MODBUS ID";
        QTest::newRow("change mode") << "chModeAction"
                                     << "Change mode";
        QTest::newRow("factory setup") << "factoryAction"
                                       << "Factory Setup";
        QTest::newRow("load") << "loadAction"
                              << "Load settings";
        QTest::newRow("save") << "saveAction"
                              << "Save settings";
    }
    void entryActsOnTheTransmitterItNames() {
        QFETCH(QString, entry);
        QFETCH(QString, action);
        make();
        addViews(2);
        cJ3ui* named = plugin->transmitters[0];
        cJ3ui* other = plugin->transmitters[1];
        for (cJ3ui* view : {named, other}) {
            view->setTag(QString::asprintf("J %06u", unsigned(view->settings.serialNumber)).toStdString());
            view->settings.data.type = 2;
        }
        host->get()->factoryMode = 1;
        plugin->selected = named;
        host->get()->currentItem = other->treeItem;
        QMenu menu;
        plugin->mkMenu(&menu, nullptr);
        QCOMPARE(plugin->chIDAction->text(), QString("J - 000100: Change MODBUS ID"));
        QCOMPARE(plugin->saveAction->text(), QString("J - 000100: Save transmitter settings to file"));

        plugin->selected = other;
        QSignalSpy popups(host->get(), &cMainWindow::popupSignal);
        fileQuestions = 0;
        filequestion::setAnswerer(&countFileQuestion);
        const QMap<QString, QAction*> entries{{"chIDAction", plugin->chIDAction},
                                              {"chModeAction", plugin->chModeAction},
                                              {"factoryAction", plugin->factoryAction},
                                              {"loadAction", plugin->loadAction},
                                              {"saveAction", plugin->saveAction}};
        entries.value(entry)->trigger();
        filequestion::setAnswerer(nullptr);
        QCOMPARE(fileQuestions, 0);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].value(1).toString(), "J 000100: " + action);
        QCOMPARE(popups[0].value(2).toString(),
                 QString("Another transmitter has been selected since this was started: nothing was done"));
        for (const cPluginDialog* dialog :
             {plugin->chMBIDdialog, plugin->chModeDialog, plugin->openFactoryDialog})
            QVERIFY(dialog->isHidden());
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    void menuWithoutCurrentItemAndRebuilt() {
        make();
        host->get()->currentItem = nullptr;
        QMenu menu;
        plugin->mkMenu(&menu, nullptr);
        QCOMPARE(plugin->loadAction->text(), QString("J - : Load transmitter settings from file"));
        QPointer<QAction> first = plugin->addAction;
        plugin->mkMenu(&menu, nullptr);
        QTRY_VERIFY2(first.isNull(), "the previous set is gone");
        QCOMPARE(texts(menu.actions()).count("J: Add a new transmitter"), 1);

        userprompt::setAnswerer([](const userprompt::Request&) { return QMessageBox::Ok; });
        plugin->addAction->trigger();
        QVERIFY(plugin->addDialog->isVisible());
        QCOMPARE(int(plugin->dialogOpen), 1);
    }

    // An entry whose click makes the menus anew (a question during which the
    // selection moves) lives on until its click is over, and is freed then.
    void entryOutlivesTheMenuItsClickRebuilds() {
        make();
        QMenu menu;
        QToolBar toolBar;
        plugin->mkMenu(&menu, &toolBar);
        const QPointer<QAction> chosen = plugin->addAction;
        bool aliveAfterRebuild = false;
        connect(chosen, &QAction::triggered, this, [&] {
            menu.clear();
            toolBar.clear();
            plugin->mkMenu(&menu, &toolBar);
            aliveAfterRebuild = !chosen.isNull();
        });
        userprompt::setAnswerer([](const userprompt::Request&) { return QMessageBox::Ok; });
        chosen->trigger();
        QVERIFY(aliveAfterRebuild);
        QVERIFY(plugin->addAction != chosen);
        QTRY_VERIFY(chosen.isNull());
        QCOMPARE(texts(menu.actions()).count("J: Add a new transmitter"), 1);
    }

    // Remove answered Yes while the selected transmitter, which told no
    // serial number, was lost: it is known by its port and address. On its
    // way back, its reload makes no view; loaded again, its new view goes;
    // with another transmitter found in its place, nothing goes and the
    // user is told. Another transmitter that told none, on another port, is
    // never touched.
    void removalOfATransmitterWithoutSerialNumber_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("on its way back") << "away";
        QTest::newRow("loaded again") << "again";
        QTest::newRow("another in its place") << "other";
    }
    void removalOfATransmitterWithoutSerialNumber() {
        QFETCH(QString, meanwhile);
        QSettings("Varnholt", "Pelvora J plugin").clear();
        const QByteArray port = (configDir.path() + "/ttyJ0").toUtf8();
        const QByteArray otherPort = (configDir.path() + "/ttyJ1").toUtf8();
        make();
        plugin->loadSettings();
        cJ3ui* asked = addView({1, 0, port.constData()});
        cJ3ui* other = addView({1, 0, otherPort.constData()});
        asked->stored = other->stored = true;
        plugin->mkTreeItems();
        plugin->selectDevice(asked->treeItem);
        QSignalSpy popups(host->get(), &cMainWindow::popupSignal);
        // Its reload, stored, takes whichever transmitter answers there (in
        // its place, one for transmitter 777); its port is missing, so it
        // waits for it.
        sAddRecord reload;
        reload.address = 1;
        std::memcpy(reload.name, port.constData(), std::size_t(port.size()));
        reload.length = static_cast<unsigned char>(port.size() + 1);
        reload.stored = true;
        cJ3ui* again = nullptr;
        whileAsked = [&] {
            asked->online = false;
            asked->connectionLost = true;
            plugin->rmDevGui(nullptr);
            if (meanwhile == "away") return;
            if (meanwhile == "other") reload.expectedSerialNumber = 777;
            plugin->addDevGui(&reload);
            again = plugin->transmitters.last();
            QVERIFY(again != other);
        };
        userprompt::setAnswerer(&yesAfterWhileAsked);
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onRemoveTransmitter"));
        QVERIFY(!plugin->transmitters.contains(asked));
        QVERIFY(!other->removed);
        const QString lostText("The transmitter was lost after this was started: nothing was done");
        int told = 0;
        for (const QList<QVariant>& shown : popups)
            told += shown.value(2).toString() == lostText;
        QCOMPARE(told, meanwhile == "other" ? 1 : 0);

        if (meanwhile == "away") {
            plugin->addDevGui(&reload);
        } else {
            QCOMPARE(bool(again->removed), meanwhile == "again");
            if (meanwhile == "other") {
                plugin->saveSettings();
                QCOMPARE(QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load ID").toString(),
                         QString("001:001"));
                QVERIFY(queueCommand(again, 247, nullptr, 0, false, 5));
            }
            QTRY_VERIFY_WITH_TIMEOUT(again->stopped && again->isGone(), 30000);
            rmDevGuiPending = true;
            plugin->rmDevGui(nullptr);
        }
        QCOMPARE(plugin->transmitters, QVector<cJ3ui*>({other}));
        plugin->saveSettings();
        QCOMPARE(
            QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load serial ports").toString(),
            QString::fromUtf8(otherPort));
    }

    void selectionShowsTheChosenView() {
        make();
        addViews(2);
        cJ3ui* first = plugin->transmitters[0];
        cJ3ui* second = plugin->transmitters[1];
        first->online = false;
        plugin->selectDevice(second->treeItem);
        QCOMPARE(plugin->selected, second);
        QVERIFY(second->selected && !first->selected);
        QVERIFY(plugin->uiDisplay->miniView->isHidden());

        host->out.clear();
        plugin->selectDevice(first->treeItem);
        QVERIFY(host->out.text().contains("cJ3ui 'J 000000': Disconnecting cfg GUI signals\n"));
        QCOMPARE(plugin->selected, first);
        QVERIFY(!second->selected);
        QCOMPARE(plugin->statusPixmap.toImage(), QPixmap(":/Other/Pixmaps/offline22.png").toImage());

        plugin->selectDevice(plugin->treeItem);
        QVERIFY(!plugin->selected);
        QVERIFY(!first->selected && !second->selected);
    }

    void dialogLockIsSentOnChangesOnly() {
        make();
        QMenu menu;
        plugin->mkMenu(&menu, nullptr);
        QSignalSpy locks(host->get(), &cMainWindow::appLockSignal);
        for (int tick = 0; tick < 3; ++tick)
            plugin->displayUpdate();
        QCOMPARE(locks.size(), 0);
        plugin->dialogOpen = 1;
        for (int tick = 0; tick < 3; ++tick)
            plugin->displayUpdate();
        plugin->dialogOpen = 0;
        for (int tick = 0; tick < 3; ++tick)
            plugin->displayUpdate();
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks[0][0].toBool(), true);
        QCOMPARE(locks[1][0].toBool(), false);
    }

    void actionsFollowTheSelectedTransmitter_data() {
        // 0 none selected, 1 online, 2 offline, 3 busy, 4 waiting for an answer
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("treeEnabled");
        QTest::addColumn<QString>("enabled"); // add, remove, id, mode, factory, load, save
        QTest::addColumn<bool>("visible");
        QTest::newRow("none") << 0 << true << "1111111" << false;
        QTest::newRow("online") << 1 << true << "1111111" << true;
        QTest::newRow("online, tree locked") << 1 << false << "0010000" << true;
        QTest::newRow("offline") << 2 << true << "0000000" << true;
        QTest::newRow("busy") << 3 << true << "1000000" << true;
        // One that waits can be given up, and nothing more.
        QTest::newRow("waiting") << 4 << true << "0100000" << true;
        QTest::newRow("waiting, tree locked") << 4 << false << "0000000" << true;
    }
    void actionsFollowTheSelectedTransmitter() {
        QFETCH(int, state);
        QFETCH(bool, treeEnabled);
        QFETCH(QString, enabled);
        QFETCH(bool, visible);
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        view->online = state != 2 && state != 4;
        view->readingCoefficients = state == 3;
        view->awaitingAnswer = state == 4;
        if (state != 0) plugin->selectDevice(view->treeItem);
        QMenu menu;
        plugin->mkMenu(&menu, nullptr);
        tree()->setEnabled(treeEnabled);
        plugin->displayUpdate();
        const QAction* actions[] = {plugin->addAction,    plugin->removeAction,  plugin->chIDAction,
                                    plugin->chModeAction, plugin->factoryAction, plugin->loadAction,
                                    plugin->saveAction};
        // Qt keeps a hidden action disabled, whatever it was told.
        for (int i = 0; i < 7; ++i)
            if (actions[i]->isVisible())
                QVERIFY2(actions[i]->isEnabled() == (enabled[i] == '1'), qPrintable(actions[i]->text()));
        QCOMPARE(plugin->removeAction->isVisible(), visible);
        QVERIFY(!plugin->factoryAction->isVisible());
        if (state == 0) QCOMPARE(plugin->uiInfo->SN->text(), QString("--"));
    }

    void treeBlinksWithTheAlarm_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("logging");
        QTest::addColumn<int>("blink");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("red");
        QTest::newRow("online") << true << false << false << 1 << ":/Other/Pixmaps/online.png" << false;
        QTest::newRow("offline") << false << false << false << 1 << ":/Other/Pixmaps/offline.png" << false;
        QTest::newRow("logging") << true << false << true << 0 << ":/Other/Pixmaps/log.png" << false;
        QTest::newRow("alarm, blink on") << true << true << false << 1 << ":/Other/Pixmaps/alarm.png" << true;
        QTest::newRow("alarm, blink off")
            << true << true << false << 0 << ":/Other/Pixmaps/online.png" << false;
        QTest::newRow("alarm off the bus, blink off")
            << false << true << false << 0 << ":/Other/Pixmaps/offline.png" << false;
    }
    void treeBlinksWithTheAlarm() {
        QFETCH(bool, online);
        QFETCH(bool, alarm);
        QFETCH(bool, logging);
        QFETCH(int, blink);
        QFETCH(QString, icon);
        QFETCH(bool, red);
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        view->online = online;
        view->alarm = alarm;
        view->logToFile = logging;
        QSignalSpy items(host->get(), &cMainWindow::updatePluginItemSignal);
        plugin->generalTimerTimeout(static_cast<unsigned char>(blink));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0][1].toString(), icon);
        QCOMPARE(items[0][2].toBool(), online);
        const QColor alarmRed(225, 58, 62, 255);
        QCOMPARE(view->treeItem->data(0, Qt::ForegroundRole).value<QColor>() == alarmRed, red);
        QCOMPARE(view->treeItem->data(0, Qt::FontRole).value<QFont>().bold(), red);
        QCOMPARE(plugin->treeItem->data(0, Qt::ForegroundRole).value<QColor>(),
                 red ? alarmRed : QColor(Qt::black));
    }

    // A transmitter that waits, for its port or for an answer, keeps its item
    // choosable, with the offline icon, so that it can be removed; one that
    // is gone does not.
    void waitingItemCanBeChosen_data() {
        QTest::addColumn<bool>("awaitingPort");
        QTest::addColumn<bool>("awaitingAnswer");
        QTest::newRow("waiting for its port") << true << false;
        QTest::newRow("waiting for an answer") << false << true;
        QTest::newRow("gone") << false << false;
    }
    void waitingItemCanBeChosen() {
        QFETCH(bool, awaitingPort);
        QFETCH(bool, awaitingAnswer);
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        view->online = false;
        view->awaitingPort = awaitingPort;
        view->awaitingAnswer = awaitingAnswer;
        QSignalSpy items(host->get(), &cMainWindow::updatePluginItemSignal);
        plugin->generalTimerTimeout(1);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0][1].toString(), QString(":/Other/Pixmaps/offline.png"));
        QCOMPARE(items[0][2].toBool(), awaitingPort || awaitingAnswer);
        QCOMPARE(view->isGone(), !awaitingPort && !awaitingAnswer);
    }

    // Transmitters not identified yet (absent at start: their adapter
    // missing, or silent) show the same serial number; one of them is
    // chosen. When one tells its serial number and the tree is rebuilt, the
    // chosen one stays current: alone, once it is identified itself; with
    // others waiting, when another one is.
    void chosenWaitingItemStaysWhenATransmitterIsIdentified_data() {
        QTest::addColumn<int>("views");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("identified");
        QTest::newRow("alone, itself identified") << 1 << 0 << 0;
        QTest::newRow("two others wait, one identified") << 3 << 2 << 1;
    }
    void chosenWaitingItemStaysWhenATransmitterIsIdentified() {
        QFETCH(int, views);
        QFETCH(int, chosen);
        QFETCH(int, identified);
        make();
        for (int i = 0; i < views; ++i)
            addView({static_cast<unsigned char>(i + 1), 0, "/dev/ttyUSB0"});
        plugin->mkTree();
        QTreeWidgetItem* chosenItem = plugin->transmitters[chosen]->treeItem;
        tree()->setCurrentItem(chosenItem);
        QCOMPARE(tree()->currentItem(), chosenItem);

        plugin->transmitters[identified]->settings.serialNumber = 424242;
        plugin->mkTree();
        QCOMPARE(plugin->transmitters[identified]->treeItem->text(1), QString("424242"));
        QCOMPARE(tree()->currentItem(), chosenItem);
    }

    void treeItemsFollowTheTreesFont() {
        make();
        addViews(1);
        cJ3ui* view = plugin->transmitters[0];
        view->online = true;
        view->alarm = true;
        auto itemFont = [view] { return view->treeItem->data(0, Qt::FontRole).value<QFont>(); };
        plugin->generalTimerTimeout(1);
        QVERIFY(itemFont().bold());
        QFont larger = tree()->font();
        larger.setPointSize(larger.pointSize() + 7);
        tree()->setFont(larger);
        for (int blink : {0, 1}) {
            plugin->generalTimerTimeout(static_cast<unsigned char>(blink));
            QCOMPARE(itemFont().pointSize(), larger.pointSize());
            QCOMPARE(itemFont().bold(), blink == 1);
            QCOMPARE(plugin->treeItem->data(0, Qt::FontRole).value<QFont>().pointSize(), larger.pointSize());
        }
    }

    void autoLoadListsRoundTrip_data() {
        QTest::addColumn<int>("views");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("ports");
        QTest::newRow("two") << 2 << "001:012"
                             << "/dev/ttyUSB0:/dev/ttyS3";
        QTest::newRow("none") << 0 << ""
                              << "";
    }
    void autoLoadListsRoundTrip() {
        QFETCH(int, views);
        QFETCH(QString, ids);
        QFETCH(QString, ports);
        QSettings("Varnholt", "Pelvora J plugin").clear();
        make();
        // The host has every plug-in read its store when it loads it.
        plugin->loadSettings();
        if (views == 2) {
            addView({1, 5, "/dev/ttyUSB0"});
            addView({12, 6, "/dev/ttyS3"});
        }
        plugin->mkTreeItems();
        StdCapture out(stdout);
        plugin->saveSettings();
        QVERIFY(out.text().contains("J plugin: Saving plugin settings\nJ plugin: Plugin settings saved  \n"));
        QSettings stored("Varnholt", "Pelvora J plugin");
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), ids);
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), ports);
        QCOMPARE(stored.value("SETTINGS/Log directory path").toString(), QString("--"));
        QVERIFY(!stored.contains("SETTINGS/Auto load unconfirmed ID"));

        plugin->loadSettings();
        QCOMPARE(plugin->autoLoadIDs, ids.split(':'));
        QCOMPARE(plugin->autoLoadPorts, ports.split(':'));
    }

    // A save the disk refuses (here a file stands where the settings folder
    // should be, which stops root too) is said, not reported as saved; the
    // next one, with the folder back, is written.
    void refusedSaveIsNotSaidSaved() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        make();
        plugin->loadSettings();
        addView({1, 5, "/dev/ttyUSB0"});
        plugin->saveSettings();
        const QString folder = configDir.path() + "/Varnholt";
        const QString away = configDir.path() + "/Varnholt.away";
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        addView({12, 6, "/dev/ttyS3"});
        {
            StdCapture out(stdout);
            plugin->saveSettings();
            QVERIFY2(host->err.text().contains("J plugin: The plugin settings could not be written to"),
                     qPrintable(host->err.text()));
            QVERIFY2(!out.text().contains("Plugin settings saved"), qPrintable(out.text()));
        }
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
        StdCapture out(stdout);
        plugin->saveSettings();
        QVERIFY(out.text().contains("J plugin: Plugin settings saved  \n"));
        QCOMPARE(QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load ID").toString(),
                 QString("001:012"));
    }

    // What is stored of a transmitter is what its view read last, with its
    // own port: its new address also before the tree is rebuilt (the host
    // rebuilds none while it is locked), and while its lock is busy.
    void storedListComesFromTheViews() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        make();
        plugin->loadSettings();
        addView({1, 5, "/dev/ttyUSB0"});
        cJ3ui* moved = addView({12, 6, "/dev/ttyS3"});
        plugin->mkTreeItems();
        moved->settings.address = 9;
        const auto stored = [] {
            const QSettings settings("Varnholt", "Pelvora J plugin");
            return settings.value("SETTINGS/Auto load ID").toString() + " " +
                   settings.value("SETTINGS/Auto load serial ports").toString();
        };
        plugin->saveSettings();
        QCOMPARE(stored(), QString("001:009 /dev/ttyUSB0:/dev/ttyS3"));
        QCOMPARE(plugin->treeItem->child(1)->text(2), QString("012"));
        {
            cLockHolder<cJ3> holder(*moved);
            QVERIFY(holder.held);
            moved->settings.address = 10;
            plugin->saveSettings();
        }
        QCOMPARE(stored(), QString("001:009 /dev/ttyUSB0:/dev/ttyS3"));
    }

    void storedListKeptWhileTheStartUpLoadRuns_data() {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("firstMovedTo");
        QTest::addColumn<QString>("ids");
        QTest::newRow("store not read yet") << false << 0 << 0 << "001:012";
        QTest::newRow("none loaded yet") << true << 0 << 0 << "001:012";
        QTest::newRow("first loaded") << true << 1 << 0 << "001:012";
        QTest::newRow("both loaded") << true << 2 << 0 << "001:012";
        QTest::newRow("first loaded and moved to 9") << true << 1 << 9 << "009:012";
    }
    // The program may end while the plug-in starts: before it has read its
    // store, or while it loads the transmitters listed there. Whatever it has
    // not come to stays stored for the next start.
    void storedListKeptWhileTheStartUpLoadRuns() {
        QFETCH(bool, read);
        QFETCH(int, loaded);
        QFETCH(int, firstMovedTo);
        QFETCH(QString, ids);
        QSettings("Varnholt", "Pelvora J plugin").clear();
        {
            QSettings stored("Varnholt", "Pelvora J plugin");
            stored.setValue("SETTINGS/Auto load ID", "001:012");
            stored.setValue("SETTINGS/Auto load serial ports", "/dev/ttyUSB0:/dev/ttyS3");
            stored.setValue("SETTINGS/Log directory path", "/srv/flow");
        }
        make();
        if (read) plugin->loadSettings();
        // As the load makes them: stored, each in its place of the list.
        const QVector<sViewData> listed{{1, 5, "/dev/ttyUSB0"}, {12, 6, "/dev/ttyS3"}};
        for (int k = 0; k < loaded; ++k) {
            cJ3ui* view = addView(listed[k]);
            view->stored = true;
            view->storedRank = k;
        }
        if (firstMovedTo) plugin->transmitters.first()->settings.address = firstMovedTo;
        plugin->mkTreeItems();
        plugin->saveSettings();
        QSettings stored("Varnholt", "Pelvora J plugin");
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), ids);
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(),
                 QString("/dev/ttyUSB0:/dev/ttyS3"));
        QCOMPARE(stored.value("SETTINGS/Log directory path").toString(), QString("/srv/flow"));
    }

    // The quit comes while the start-up load runs: the load goes on through
    // its list, but no view is made any more. What it did not load stays
    // stored for the next start.
    void listKeptWhenTheQuitComesDuringTheStartUpLoad() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        {
            QSettings stored("Varnholt", "Pelvora J plugin");
            stored.setValue("SETTINGS/Auto load ID", "001:012");
            stored.setValue("SETTINGS/Auto load serial ports", "/dev/ttyUSB0:/dev/ttyS3");
        }
        make();
        plugin->loadSettings();
        userprompt::setEnding(true);
        {
            StdCapture out(stdout);
            plugin->init();
            // The load has gone through the list and gone idle.
            QTRY_VERIFY_WITH_TIMEOUT(out.text().contains("J: Command 3\n") &&
                                         out.text().contains("J: Command 255\n"),
                                     30000);
        }
        QVERIFY(plugin->transmitters.isEmpty());
        plugin->saveSettings();
        userprompt::setEnding(false);
        QSettings stored("Varnholt", "Pelvora J plugin");
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("001:012"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), QString("/dev/ttyUSB0:/dev/ttyS3"));
    }

    // A transmitter lost or restarting has its view taken away, and its
    // reload makes a new one. Meanwhile it stays in what is stored; once its
    // new view is there it is stored through that one alone, so that a
    // removal takes it out.
    void transmitterOnItsWayBackStaysStored_data() {
        QTest::addColumn<bool>("lost"); // else restarting
        QTest::newRow("lost") << true;
        QTest::newRow("restarting") << false;
    }
    void transmitterOnItsWayBackStaysStored() {
        QFETCH(bool, lost);
        QSettings("Varnholt", "Pelvora J plugin").clear();
        const QByteArray port = (configDir.path() + "/ttyJ2").toUtf8();
        make();
        plugin->loadSettings();
        addView({1, 5, "/dev/ttyUSB0"});
        cJ3ui* back = addView({2, 6, port.constData()});
        plugin->mkTreeItems();
        back->online = false;
        (lost ? back->connectionLost : back->restartNeeded) = true;
        rmDevGuiPending = true;
        plugin->rmDevGui(nullptr);
        QCOMPARE(plugin->transmitters.size(), 1);
        const auto storedIds = [] {
            return QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load ID").toString();
        };
        plugin->saveSettings();
        QCOMPARE(storedIds(), QString("001:002"));
        QCOMPARE(
            QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load serial ports").toString(),
            "/dev/ttyUSB0:" + QString::fromUtf8(port));

        // Its reload: its port is missing, so it waits for it.
        sAddRecord record;
        record.address = 2;
        std::memcpy(record.name, port.constData(), std::size_t(port.size()));
        record.length = static_cast<unsigned char>(port.size() + 1);
        record.expectedSerialNumber = 6;
        record.stored = true;
        plugin->addDevGui(&record);
        QCOMPARE(plugin->transmitters.size(), 2);
        cJ3ui* reloaded = plugin->transmitters.last();
        QTRY_VERIFY_WITH_TIMEOUT(reloaded->awaitingPort, 30000);
        plugin->saveSettings();
        QCOMPARE(storedIds(), QString("001:002"));

        QVERIFY(queueCommand(reloaded, 247, nullptr, 0, false, 5));
        QTRY_VERIFY_WITH_TIMEOUT(reloaded->stopped && reloaded->isGone(), 30000);
        rmDevGuiPending = true;
        plugin->rmDevGui(nullptr);
        QCOMPARE(plugin->transmitters.size(), 1);
        plugin->saveSettings();
        QCOMPARE(storedIds(), QString("001"));
    }

    // A quit while a change of address waits to be confirmed stores the new
    // address and the serial number with the transmitter; the next start
    // looks for it at both and takes only that transmitter. A store written
    // before knows nothing of it and loads as it did.
    void unconfirmedAddressStoredWithItsTransmitter() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        const QByteArray port = (configDir.path() + "/ttyJ2").toUtf8();
        make();
        plugin->loadSettings();
        cJ3ui* moved = addView({2, 123456, port.constData()});
        moved->alternativeAddress = 9;
        addView({1, 5, port.constData()});
        plugin->mkTreeItems();
        plugin->saveSettings();
        {
            QSettings stored("Varnholt", "Pelvora J plugin");
            QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("002:001"));
            QCOMPARE(stored.value("SETTINGS/Auto load unconfirmed ID").toString(), QString("009/123456:"));
        }
        plugin.reset();
        host.reset();

        make();
        plugin->loadSettings();
        plugin->init();
        QTRY_VERIFY_WITH_TIMEOUT(plugin->transmitters.size() == 2 && plugin->transmitters[0]->awaitingPort &&
                                     plugin->transmitters[1]->awaitingPort,
                                 30000);
        const cJ3ui* first = plugin->transmitters[0];
        const cJ3ui* second = plugin->transmitters[1];
        QCOMPARE(int(first->alternativeAddress), 9);
        QCOMPARE(first->expectedSerialNumber, 123456u);
        QVERIFY(first->stored);
        QCOMPARE(int(second->alternativeAddress), 0);
        QCOMPARE(second->expectedSerialNumber, 0u);
        // Until it is found, a quit stores it as it was.
        QTRY_VERIFY_WITH_TIMEOUT(!plugin->loading, 30000);
        plugin->saveSettings();
        QCOMPARE(
            QSettings("Varnholt", "Pelvora J plugin").value("SETTINGS/Auto load unconfirmed ID").toString(),
            QString("009/123456:"));
        plugin->stopAndWait();
        plugin->shutdown();
    }

    // What the user is told about a transmitter that is looked for, in
    // Swedish, with every value in its place.
    void searchMessagesInSwedish_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("swedish");
        QTest::newRow("unconfirmed change of address")
            << QByteArray("The transmitter did not confirm its new address: its setup was closed without "
                          "writing its settings, and it is looked for at address %s and at address %s")
            << QStringList{"002", "009"}
            << "Transmittern bekräftade inte sin nya adress: dess inställningar stängdes utan att skrivas, "
               "och den söks på adress 002 och på adress 009";
        QTest::newRow("another transmitter at its address")
            << QByteArray("Transmitter %06u answers in place of transmitter %06u; it is not taken over")
            << QStringList{"777777", "123456"}
            << "Transmitter 777777 svarar i stället för transmitter 123456; den tas inte över";
        QTest::newRow("unconfirmed change of address outside the setup")
            << QByteArray(
                   "The transmitter did not confirm its new address: it is looked for at address %s and "
                   "at address %s")
            << QStringList{"002", "009"}
            << "Transmittern bekräftade inte sin nya adress: den söks på adress 002 och på adress 009";
        QTest::newRow("action of a lost transmitter")
            << QByteArray("The transmitter was lost after this was started: nothing was done")
            << QStringList() << "Transmittern förlorades efter att detta startades: ingenting gjordes";
        QTest::newRow("action of a silent transmitter")
            << QByteArray("The transmitter does not answer: nothing was done") << QStringList()
            << "Transmittern svarar inte: ingenting gjordes";
        QTest::newRow("action of a transmitter no longer selected")
            << QByteArray("Another transmitter has been selected since this was started: nothing was done")
            << QStringList() << "En annan transmitter har valts sedan detta startades: ingenting gjordes";
    }
    void searchMessagesInSwedish() {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, values);
        QFETCH(QString, swedish);
        QTranslator translator;
        QVERIFY(translator.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString text = trFormat(source.constData(), values);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(text, swedish);
    }

    void commandThreadDropsWhatItCannotUse_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("line");
        QTest::newRow("too short") << QByteArray("\x04\x07", 2)
                                   << "Dropped a malformed load command of 2 bytes";
        QTest::newRow("name longer than the command")
            << QByteArray("\x04\x07\x09/dev/", 8) << "Dropped a malformed load command of 8 bytes";
        QTest::newRow("bytes after the name")
            << QByteArray("\x04\x07\x02X\0\x01", 6) << "Dropped a malformed load command of 6 bytes";
    }
    void commandThreadDropsWhatItCannotUse() {
        QFETCH(QByteArray, command);
        QFETCH(QString, line);
        make();
        plugin->init();
        QVERIFY(plugin->addTransaction(command.constData(), static_cast<unsigned short>(command.size()), 0) >=
                0);
        QTRY_VERIFY_WITH_TIMEOUT(host->err.text().contains(line), 30000);
        QVERIFY(plugin->transmitters.isEmpty());
        plugin->stopAndWait();
    }

    // The reload of a transmitter its thread has let go, after a loss or a
    // restart (a new mode), names it by its serial number: it is a stored
    // one, made whatever attempts are left, waited for should it not be
    // there, and never reported as not found.
    void reloadNamingItsTransmitterIsStored_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("after a loss") << 15;
        QTest::newRow("after a restart") << 4;
    }
    void reloadNamingItsTransmitterIsStored() {
        QFETCH(int, command);
        make();
        QSignalSpy popups(host->get(), &cMainWindow::popupSignal);
        plugin->init();
        plugin->loadRetries = 0;
        const QByteArray port = (configDir.path() + "/ttyJ7").toUtf8();
        const std::uint32_t serialNumber = 654321;
        const QByteArray reload = QByteArray(1, char(command)) + char(7) + char(port.size() + 1) + port +
                                  '\0' + QByteArray(reinterpret_cast<const char*>(&serialNumber), 4);
        QVERIFY(plugin->addTransaction(reload.constData(), static_cast<unsigned short>(reload.size()), 0) >=
                0);
        QTRY_VERIFY_WITH_TIMEOUT(plugin->transmitters.size() == 1 && plugin->transmitters[0]->awaitingPort,
                                 30000);
        const cJ3ui* view = plugin->transmitters[0];
        QVERIFY(view->stored);
        QCOMPARE(view->expectedSerialNumber, serialNumber);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin->loading, 30000);
        QCoreApplication::processEvents();
        for (const QList<QVariant>& shown : popups)
            QVERIFY2(shown.value(2).toString() != "Transmitter not found!", "reported as not found");
        plugin->stopAndWait();
        plugin->shutdown();
    }

    // The plug-in goes while work its command thread handed to the GUI
    // thread is under way there, the program ending from within it (a box's
    // event loop in it when the display went): the command thread stops at
    // once rather than wait for work that cannot go on before the stop
    // returns.
    void commandThreadStopsWhileItsGuiWorkStands() {
        make();
        plugin->init();
        cJ3ui* view = addView({1, 11, "/dev/ttyUSB0"});
        plugin->mkTreeItems();
        view->online = false;
        QVERIFY(view->isGone());
        qint64 stopMs = -1;
        QElapsedTimer stop;
        // The removal of the offline view tells the status bar: from within
        // the handed-over work, on the GUI thread.
        connect(
            host->get(), &cMainWindow::statusBarMsgSignal, plugin.get(),
            [&] {
                if (stopMs >= 0) return;
                stop.start();
                plugin->stopAndWait();
                stopMs = stop.elapsed();
            },
            Qt::DirectConnection);
        const char removeOffline = 1;
        QVERIFY(plugin->addTransaction(&removeOffline, 1, 0) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(stopMs >= 0, 60000);
        QVERIFY(plugin->stopped);
        // Only a wait for the work standing on the GUI thread takes this long.
        QVERIFY2(stopMs < 5000, qPrintable(QString::number(stopMs)));
        plugin->shutdown();
    }

    void countedLoadWithNoAttemptsLeftLoadsNothing() {
        make();
        plugin->init();
        plugin->loadRetries = 0;
        const QByteArray command("\x0f\x07\x00", 3);
        StdCapture out(stdout);
        QVERIFY(plugin->addTransaction(command.constData(), 3, 0) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(plugin->loadRetries.load(), 5, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(out.text().contains("J: Command 255\n"), 30000);
        QVERIFY(plugin->transmitters.isEmpty());
        plugin->stopAndWait();
    }
};

PELVORA_TEST_MAIN_GUI(TestTransmitterList)
#include "tst_transmitterlist.moc"
