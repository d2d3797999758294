#pragma once
// The host's shared message box shows its messages one at a time, each until
// it is answered; the boxes that nobody waits for stand on their own.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QString>
#include <QStyleFactory>
#include <QtTest>

// Answers what the box shows before `text`, as the operator would, until it
// shows `text`; false when it does not within `boundMs`.
inline bool answerMessagesBefore(QMessageBox* box, const QString& text, int boundMs) {
    return QTest::qWaitFor(
        [box, &text] {
            if (box->isVisible() && box->text() == text) return true;
            if (box->isVisible()) box->accept();
            return false;
        },
        boundMs);
}

// The message boxes titled `title` that stand on their own, as nobody has
// closed them yet; a window's shared box is not among them.
inline QList<QMessageBox*> standingBoxes(const QString& title) {
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window))
            if (box->isVisible() && !box->parentWidget() && box->windowTitle() == title) boxes << box;
    return boxes;
}

// Closes every box that stands on its own, as the operator would.
inline void closeStandingBoxes() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window))
            if (box->isVisible() && !box->parentWidget()) box->close();
}

// Icons on the buttons of dialogs, as the styles of desktops show them (the
// offscreen platform's shows none), for as long as it lives.
class DialogButtonIcons {
  public:
    DialogButtonIcons() : styleName(QApplication::style()->objectName()) {
        QApplication::setStyle(new Style(QStyleFactory::create(styleName)));
    }
    ~DialogButtonIcons() { QApplication::setStyle(QStyleFactory::create(styleName)); }
    DialogButtonIcons(const DialogButtonIcons&) = delete;
    DialogButtonIcons& operator=(const DialogButtonIcons&) = delete;

    // Tells one icon from another: 0 for no icon.
    static qint64 okIconOf(QMessageBox* box) {
        const QIcon icon = box ? box->button(QMessageBox::Ok)->icon() : QIcon();
        return icon.isNull() ? 0 : icon.cacheKey();
    }

  private:
    class Style : public QProxyStyle {
      public:
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    const QString styleName;
};
