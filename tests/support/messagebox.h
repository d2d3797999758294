#pragma once
// The host's shared message box shows its messages one at a time, each until
// it is answered; the boxes that nobody waits for stand on their own.

#include <QApplication>
#include <QMessageBox>
#include <QString>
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
