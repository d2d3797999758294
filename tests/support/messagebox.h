#pragma once
// The host's shared message box shows its messages one at a time, each until
// it is answered.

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
