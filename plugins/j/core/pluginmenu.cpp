// The plug-in's entries in the host's plug-in menu and tool bar, made anew
// each time the host rebuilds its menus while the plug-in is selected.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "diag.h"
#include "viewsettings.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidgetItem>

namespace {

enum class eTextForm { PluginOnly, WithItem, WithItemWhenSelected };

struct sActionEntry {
    QAction* cJ3plugin::*field;
    const char* icon;
    const char* text;
    QKeySequence::StandardKey shortcut;
    eTextForm form;
};

// "Change mode" and "Factory Setup" would share AddTab; with both visible
// Qt fires neither, so the factory entry has no shortcut.
const sActionEntry actionEntries[] = {
    {&cJ3plugin::addAction, ":/Menu/Pixmaps/plus.png", QT_TRANSLATE_NOOP("QObject", "Add a new transmitter"),
     QKeySequence::New, eTextForm::PluginOnly},
    {&cJ3plugin::removeAction, ":/Menu/Pixmaps/minus.png", QT_TRANSLATE_NOOP("QObject", "Remove transmitter"),
     QKeySequence::Delete, eTextForm::PluginOnly},
    {&cJ3plugin::chIDAction, ":/Menu/Pixmaps/id.png", QT_TRANSLATE_NOOP("QObject", "Change MODBUS ID"),
     QKeySequence::Italic, eTextForm::WithItemWhenSelected},
    {&cJ3plugin::loadAction, ":/Menu/Pixmaps/MenuOpenFile.png",
     QT_TRANSLATE_NOOP("QObject", "Load transmitter settings from file"), QKeySequence::Open,
     eTextForm::WithItem},
    {&cJ3plugin::saveAction, ":/Menu/Pixmaps/MenuSave.png",
     QT_TRANSLATE_NOOP("QObject", "Save transmitter settings to file"), QKeySequence::Save,
     eTextForm::WithItem},
    {&cJ3plugin::chModeAction, ":/Menu/Pixmaps/chMode.png", QT_TRANSLATE_NOOP("QObject", "Change mode"),
     QKeySequence::AddTab, eTextForm::WithItemWhenSelected},
    {&cJ3plugin::factoryAction, ":/Menu/Pixmaps/MenuSetup.png", QT_TRANSLATE_NOOP("QObject", "Factory Setup"),
     QKeySequence::UnknownKey, eTextForm::WithItemWhenSelected},
};

} // namespace

void cJ3plugin::mkMenu(QMenu* pluginMenu, QToolBar* toolBar) {
    connectSignals(false);
    emit hostWindow->appLockSignal(true);
    diag::print(stdout, "%s plugin: Adding extra action to plugin menu\n", name.toUtf8().constData());

    // The entries name the transmitter they act on: the selected one. A
    // missing current item reads as an empty name.
    menuTarget = actionTargetOf(selected);
    const QTreeWidgetItem* named = selected ? selected->treeItem : hostWindow->currentItem;
    const QString item = named ? named->text(0) : QString();
    std::vector<QAction*> previous;
    for (const sActionEntry& entry : actionEntries) {
        previous.push_back(this->*entry.field);
        auto* action = new QAction(QIcon(QPixmap(entry.icon)), QString(), hostWindow);
        this->*entry.field = action;
        const QString text = ::tr(entry.text);
        const bool withItem =
            entry.form == eTextForm::WithItem || (entry.form == eTextForm::WithItemWhenSelected && selected);
        const QString caption = withItem ? name + " - " + item + ": " + text : name + ": " + text;
        action->setText(caption);
        action->setStatusTip(caption);
        action->setToolTip(caption);
        if (entry.shortcut != QKeySequence::UnknownKey) action->setShortcut(QKeySequence(entry.shortcut));
    }

    if (pluginMenu) {
        pluginMenu->addAction(addAction);
        pluginMenu->addSeparator();
    }
    if (toolBar) {
        toolBar->addAction(addAction);
        toolBar->addSeparator();
    }
    if (!selected) {
        for (QAction* action : {removeAction, chIDAction, chModeAction})
            action->setEnabled(false);
        for (QAction* action : {loadAction, saveAction, factoryAction})
            action->setVisible(false);
    } else {
        for (QAction* action : {removeAction, chIDAction, chModeAction})
            action->setEnabled(true);
        loadAction->setVisible(true);
        saveAction->setVisible(true);
        factoryAction->setVisible(hostWindow->factoryMode != 0);
        QList<QAction*> entries = {removeAction, chIDAction};
        if (transmitterIdentity(*selected).type != 0) entries << chModeAction;
        entries << loadAction << saveAction << factoryAction;
        if (pluginMenu) pluginMenu->addActions(entries);
        if (toolBar) toolBar->addActions(entries);
    }

    connectSignals(true);
    // The old set is no longer wired; kept, it would pile up with every
    // selection. Freed later, not at once: one of them may be the entry
    // whose click is rebuilding the menus right now.
    for (QAction* old : previous)
        if (old) old->deleteLater();
    emit hostWindow->appLockSignal(false);
}
