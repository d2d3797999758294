#pragma once
// Clears a tool bar without freeing a button whose click is still under way.
// The bar frees the buttons of the entries it is cleared of later, in the
// next event loop that runs: an entry's action that asks a question runs one,
// and when the answer comes after the menus were made anew (the selection
// moved meanwhile), the click would go on in a freed button. Such a button is
// kept, hidden, until it is released.

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QToolBar;

class cToolBarButtons : public QObject {
    Q_OBJECT

  public:
    explicit cToolBarButtons(QToolBar* bar);

    // Takes every entry off the bar and frees the separators it made.
    void clear();
    // Follows the buttons of the entries now on the bar; called once the bar
    // is filled.
    void follow();

  private:
    void notePressed();
    void noteReleased();

    QToolBar* bar;
    QPointer<QAbstractButton> pressed;
};
