/*
 * Finds the host window's widgets by type and object name on first use and answers later calls
 * from the kept pointer.
 */
#include "hostwidgets.h"

#include "cmainwindow.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>

template <class T> T* cHostWidgets::find(QPointer<T>& kept, const char* name) {
    // A QPointer turns null when its widget is destroyed, so the next call searches again, as it
    // does after a search without a match.
    if (kept || !host) return kept;
    for (T* widget : host->findChildren<T*>(name)) {
        if (widget->window() != host) continue;
        kept = widget;
        break;
    }
    return kept;
}

QTreeWidget* cHostWidgets::tree() {
    return find(treeWidget, "pluginTree");
}

QDialogButtonBox* cHostWidgets::buttonBox() {
    return find(buttons, "buttonBox");
}

QLabel* cHostWidgets::itemStr() {
    return find(itemText, "itemStr");
}

QGroupBox* cHostWidgets::infoBox() {
    return find(info, "pluginInfoBox");
}

QToolBar* cHostWidgets::toolBar() {
    return find(tools, "mainToolBar");
}
