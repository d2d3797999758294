#pragma once
// The host window's own widgets that the plug-in reaches by object name (not
// those of the window's dialogs), found once and kept: the refresh ticks ask
// for them many times a second, and a search walks the whole widget tree.

#include <QPointer>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QToolBar;
class QTreeWidget;
class cMainWindow;

class cHostWidgets {
  public:
    explicit cHostWidgets(cMainWindow* host) : host(host) {}

    QTreeWidget* tree();
    QDialogButtonBox* buttonBox();
    QLabel* itemStr();
    QGroupBox* infoBox();
    QToolBar* toolBar();

  private:
    template <class T> T* find(QPointer<T>& kept, const char* name);

    cMainWindow* host;
    QPointer<QTreeWidget> treeWidget;
    QPointer<QDialogButtonBox> buttons;
    QPointer<QLabel> itemText;
    QPointer<QGroupBox> info;
    QPointer<QToolBar> tools;
};
