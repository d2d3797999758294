#pragma once
// cToldBox: the box of a message that nobody waits for. Several of them come
// up together when adapters fail together, next to the program's own message
// boxes, and none may cover the text or the button of another.
//
// It keeps clear of the message boxes that stood when it came up (told ones,
// the window's shared box, a question) and stays on the screen, in the first
// free place of those laid out in boxplaces. It is placed before it is
// mapped, so that a window manager takes the position as the program's own
// and does not place it by a policy of its own. A window manager frames
// windows some time after they are shown, so until a box is framed its frame
// is reckoned from one that is; the box looks again each time its frame or
// one of theirs arrives or moves.
//
// A question or dialog that the program waits on blocks every other window
// of the program, and its window manager keeps it above them: a told box
// belongs to it instead, so that it shows above it and takes clicks and keys.
// One that stands when such a question comes moves off it.
// It takes the keyboard when it comes up, so that a key meant for a box
// never answers a question that the boxes hide or that the operator did not
// look at. Going with the keyboard, it hands it to the newest told box left,
// and once none is left back to the window that had it before; going
// without, it leaves the keyboard where it is, in a question the operator
// is typing in, say.

#include "fittingbox.h"

#include <QList>
#include <QPointer>
#include <QRect>

class QWindow;

class cToldBox : public cFittingBox {
  public:
    cToldBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons);
    ~cToldBox() override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void belongToModal();
    void watch(QWidget* window);
    void keepApartLater();
    void keepApart(bool placeAnew);
    void handKeyboardBack();

    QList<QPointer<QWidget>> standing;
    // The last window other than the box to have had the keyboard.
    QPointer<QWindow> keyboardBefore;
    QMetaObject::Connection keyboardWatch;
    // Where the box came up: of the free places, the nearest to it is taken.
    QPoint shownAt;
    // What the last move was made against: a window manager that keeps the
    // box elsewhere all the same is not fought for long.
    QList<QRect> lastTaken;
    QSize lastSize;
    int movesAgainstSame = 0;
    bool keepApartQueued = false;
};
