/*
 * Shows a modal message box of fixed size and returns the result code of the button pressed.
 * ShowMessageDialog is the way in: it hands the question to an answerer if one is set, and
 * otherwise builds the dialog, centres it and runs it. Two tables supply the translation key,
 * English text, and icon or result for a kind or button. A click ends the dialog through done(),
 * whose code exec() then returns.
 */
#include "msgdialog.h"

#include "translator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

struct KindRow {
    const char* key;
    const char* english;
    QStyle::StandardPixmap icon;
};

// Picked by the enum's integer value without a bounds check: the rows must stay in the order of
// TMsgKind, and a new kind needs its row here.
const KindRow kindRows[] = {
    {"warning", "Warning", QStyle::SP_MessageBoxWarning},
    {"error", "Error", QStyle::SP_MessageBoxCritical},
    {"information", "Information", QStyle::SP_MessageBoxInformation},
    {"confirmation", "Confirmation", QStyle::SP_MessageBoxQuestion},
};

struct ButtonRow {
    const char* key;
    const char* english;
    int result;
};

// The same rule binds these rows to TMsgButton; a row out of place would give a button another
// one's text and result.
const ButtonRow buttonRows[] = {
    {"yes", "Yes", mrYes},
    {"no", "No", mrNo},
    {"ok", "Ok", mrOk},
    {"cancel", "Cancel", mrCancel},
    {"abort", "Abort", mrAbort},
    {"retry", "Retry", mrRetry},
    {"ignore", "Ignore", mrIgnore},
    {"all", "All", mrAll},
    {"noToAll", "No to All", mrNoToAll},
    {"yesToAll", "Yes to All", mrYesToAll},
};

const KindRow& kindRow(TMsgKind kind) {
    return kindRows[int(kind)];
}
const ButtonRow& buttonRow(TMsgButton button) {
    return buttonRows[int(button)];
}

constexpr int clientWidth = 282;
constexpr int clientHeight = 117;
// The button row and the label are laid out against the window's outer size,
// border and caption included; these are a classic dialog frame's.
constexpr int outerWidth = clientWidth + 2 * 3;
// With 3 pixels of border on each side and a caption of 19, the outer size comes to 288 by 142.
constexpr int outerHeight = clientHeight + 2 * 3 + 19;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 25;
constexpr int iconSize = 32;

// A static inside the function is made at its first use, so setting an answerer does not depend on
// the order in which globals are initialised.
TmsgDialog::Answerer& currentAnswerer() {
    static TmsgDialog::Answerer answerer;
    return answerer;
}

// Over the program's main window when there is one, else on the screen.
void centre(QWidget* dialog) {
    QRect area;
    if (QWidget* over = QApplication::activeWindow(); over && over != dialog)
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // The dialog's size is already fixed by its constructor, so its centre is known before it is
    // shown. With neither an active window nor a screen the area is invalid and the position is
    // left to the system.
    if (area.isValid()) dialog->move(area.center() - dialog->rect().center());
}

} // namespace

TmsgDialog::TmsgDialog(const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("msgDialog");
    // ShowMessageDialog keeps the dialog on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(11);
    // Set before the label gets its height below, which is measured with the font inherited from
    // here.
    setFont(tahoma);
    setFixedSize(clientWidth, clientHeight);

    msg_label = new QLabel(this);
    msg_label->setObjectName("msg_label");
    msg_label->setWordWrap(true);
    msg_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    msg_label->setText(text);
    // The label keeps its width and grows downwards; the dialog keeps its size.
    const int labelWidth = outerWidth - 80;
    msg_label->setGeometry(60, 23, labelWidth, std::max(13, msg_label->heightForWidth(labelWidth)));

    image_img = new QLabel(this);
    image_img->setObjectName("image_img");
    image_img->setGeometry(17, 23, iconSize, iconSize);
    image_img->setPixmap(style()->standardIcon(kindRow(kind).icon).pixmap(iconSize, iconSize));

    QPushButton* first = nullptr;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button = addButton(buttons[i], i);
        if (!first) first = button;
    }
    setWindowTitle(TTranslator::GetInstance()->Translate(kindKey(kind), kindDefault(kind)));
    // The first button passed in takes the focus, so Enter pressed at once chooses it.
    if (first) first->setFocus();
}

QPushButton* TmsgDialog::addButton(TMsgButton which, int index) {
    auto* button = new QPushButton(this);
    button->setObjectName(buttonKey(which) + "_btn");
    button->setText(TTranslator::GetInstance()->Translate(buttonKey(which), buttonDefault(which)));
    // No default button: Enter presses the button that has the focus (see
    // keyPressEvent), and a dialog with an auto-default button would make one.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    // Buttons run from right to left in the order given: index 0 starts at 288 - 16 - 75 = 197,
    // index 1 at 116, index 2 at 35.
    const int left = outerWidth - 16 - (index + 1) * buttonWidth - 6 * index;
    button->setGeometry(left, outerHeight - 60, buttonWidth, buttonHeight);
    const int result = buttonResult(which);
    // The result is captured by value, as the click comes after this method has returned.
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TmsgDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Accepting the key without acting on it keeps it from QDialog, which would call reject()
        // and close the dialog.
        event->accept();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Only a button placed directly on this dialog counts; with the focus elsewhere the key
        // goes on to QDialog.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->parent() == this) {
            button->click();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// Reached from the close box and the system menu (Escape is taken above).
void TmsgDialog::reject() {
    // Callers can get mrCancel even when they offered no Cancel button.
    done(mrCancel);
}

int TmsgDialog::ShowMessageDialog(const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons) {
    // With an answerer set no window is created, and its return value stands in for the pressed
    // button's code.
    if (const Answerer& answerer = currentAnswerer()) return answerer(text, kind, buttons);
    TmsgDialog dialog(text, kind, buttons);
    centre(&dialog);
    return dialog.exec();
}

// Replaces the answerer for all later calls; an empty one brings the real dialog back.
void TmsgDialog::setAnswerer(Answerer answerer) {
    currentAnswerer() = std::move(answerer);
}

QString TmsgDialog::kindKey(TMsgKind kind) {
    return kindRow(kind).key;
}
QString TmsgDialog::kindDefault(TMsgKind kind) {
    return kindRow(kind).english;
}
QString TmsgDialog::buttonKey(TMsgButton button) {
    return buttonRow(button).key;
}
QString TmsgDialog::buttonDefault(TMsgButton button) {
    return buttonRow(button).english;
}
int TmsgDialog::buttonResult(TMsgButton button) {
    return buttonRow(button).result;
}
