#pragma once
// TmsgDialog: the installation programs' own message box, with caption and
// button texts in the language chosen in the program. Callers give the
// message already translated, a kind and the buttons from the right.

#include <QDialog>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;

enum class TMsgKind : quint8 { warning = 0, error = 1, information = 2, confirmation = 3 };

enum class TMsgButton : quint8 {
    yes = 0,
    no = 1,
    ok = 2,
    cancel = 3,
    abort = 4,
    retry = 5,
    ignore = 6,
    all = 7,
    noToAll = 8,
    yesToAll = 9
};

// The results a dialog ends with, one per button; the close box gives mrCancel.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

class TmsgDialog : public QDialog {
    Q_OBJECT

  public:
    TmsgDialog(const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons);

    // Shows the dialog modally and returns the result of the button pressed.
    static int ShowMessageDialog(const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons);

    // Tests answer in place of the user: while an answerer is set,
    // ShowMessageDialog returns what it gives and shows nothing.
    using Answerer =
        std::function<int(const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons)>;
    static void setAnswerer(Answerer answerer);

    // Caption key and English default of a kind or a button, and a button's result.
    static QString kindKey(TMsgKind kind);
    static QString kindDefault(TMsgKind kind);
    static QString buttonKey(TMsgButton button);
    static QString buttonDefault(TMsgButton button);
    static int buttonResult(TMsgButton button);

    QLabel* msg_label = nullptr;
    QLabel* image_img = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  public slots:
    void reject() override;

  private:
    QPushButton* addButton(TMsgButton button, int index);
};
