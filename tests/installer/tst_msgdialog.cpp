// The installation programs' message dialog: captions, button row, focus,
// results and its fixed size, on real widgets.

#include "formsupport.h"
#include "msgdialog.h"
#include "sandbox.h"
#include "testmain.h"
#include "translator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Checks TmsgDialog in three ways: built but not shown for captions and positions, shown with
// simulated keys and clicks for focus and results, and run through the blocking
// ShowMessageDialog(). Buttons are looked up by object names such as yes_btn, which tie the test
// rows to the widgets. The translator and the answerer outlive a single test, so init() resets
// both before each test function and each data row. The metatype declarations let the enums and
// the button list travel as test data columns.
Q_DECLARE_METATYPE(TMsgKind)
Q_DECLARE_METATYPE(TMsgButton)
Q_DECLARE_METATYPE(QVector<TMsgButton>)

namespace {

// Gives null when the dialog has no button of that name, so a renamed button shows up here first.
QPushButton* button(QDialog& dialog, const QString& name) {
    return dialog.findChild<QPushButton*>(name);
}

// Presses a button of the modal dialog once it is up.
void pressWhenShown(const QString& name) {
    // The timer fires once an event loop runs, which is the one inside the modal call, so this
    // must be set up before that call blocks. The name is copied into the lambda because the
    // lambda runs after this function has returned.
    QTimer::singleShot(0, [name] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 30000);
        auto* pressed = QApplication::activeModalWidget()->findChild<QPushButton*>(name);
        QVERIFY(pressed);
        pressed->click();
    });
}

} // namespace

class TestMsgDialog : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;

  private slots:
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void init() {
        // The next line asks for the instance again and needs a fresh one, so that a language
        // chosen by an earlier row does not leak into this one.
        delete TTranslator::GetInstance();
        TTranslator::GetInstance()->SetFolder(INSTALLER_LANG_DIR);
        // An empty answerer brings back the real dialog, which showModal() needs.
        TmsgDialog::setAnswerer({});
    }

    void captions_data() {
        QTest::addColumn<QString>("languageFile");
        QTest::addColumn<TMsgKind>("kind");
        QTest::addColumn<TMsgButton>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("buttonText");
        // An empty file name makes captions() skip SetLanguage(), so these rows expect the
        // built-in English. "Ok" here against "OK" in the Swedish row shows which source a caption
        // came from.
        QTest::newRow("no language: error, ok") << "" << TMsgKind::error << TMsgButton::ok << "Error"
                                                << "Ok";
        QTest::newRow("no language: warning, abort")
            << "" << TMsgKind::warning << TMsgButton::abort << "Warning"
            << "Abort";
        QTest::newRow("no language: information, yesToAll")
            << "" << TMsgKind::information << TMsgButton::yesToAll << "Information"
            << "Yes to All";
        QTest::newRow("no language: confirmation, noToAll")
            << "" << TMsgKind::confirmation << TMsgButton::noToAll << "Confirmation"
            << "No to All";
        QTest::newRow("Svenska: error, ok") << "Svenska.lang" << TMsgKind::error << TMsgButton::ok << "Fel"
                                            << "OK";
        QTest::newRow("Svenska: confirmation, cancel")
            << "Svenska.lang" << TMsgKind::confirmation << TMsgButton::cancel << "Bekr\u00e4ftelse"
            << "Avbryt";
    }

    void captions() {
        QFETCH(QString, languageFile);
        QFETCH(TMsgKind, kind);
        QFETCH(TMsgButton, button);
        QFETCH(QString, caption);
        QFETCH(QString, buttonText);
        // The language is chosen before the dialog is built, because the captions are read
        // straight after construction.
        if (!languageFile.isEmpty()) TTranslator::GetInstance()->SetLanguage(languageFile);
        TmsgDialog dialog("text", kind, {button});
        QCOMPARE(dialog.objectName(), QString("msgDialog"));
        QCOMPARE(dialog.windowTitle(), caption);
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        // Confirms the naming rule, key plus "_btn", that the literal names in the other tests
        // depend on.
        QCOMPARE(buttons[0]->objectName(), TmsgDialog::buttonKey(button) + "_btn");
        QCOMPARE(buttons[0]->text(), buttonText);
        QCOMPARE(dialog.msg_label->text(), QString("text"));
        QVERIFY(!dialog.image_img->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(dialog.image_img->geometry(), QRect(17, 23, 32, 32));
    }

    // The first button is the rightmost; all 75 pixels wide, 6 apart, on one
    // row, whatever their captions; none is a default button.
    void buttonRow() {
        TmsgDialog dialog("Question?", TMsgKind::confirmation,
                          {TMsgButton::no, TMsgButton::yes, TMsgButton::retry});
        QPushButton* no = button(dialog, "no_btn");
        QPushButton* yes = button(dialog, "yes_btn");
        QPushButton* retry = button(dialog, "retry_btn");
        QVERIFY(no && yes && retry);
        // Each step to the left is 81 pixels, a 75 pixel button and a gap of 6: 197, then 116,
        // then 35. The first button ends at 272, which leaves 10 pixels in a dialog 282 wide.
        QCOMPARE(no->geometry(), QRect(197, 82, 75, 25));
        QCOMPARE(yes->geometry(), QRect(116, 82, 75, 25));
        QCOMPARE(retry->geometry(), QRect(35, 82, 75, 25));
        for (QPushButton* b : {no, yes, retry}) {
            QVERIFY(!b->isDefault());
            // Qt turns autoDefault on for push buttons inside a dialog, and such a button becomes
            // the default when it gets focus. The dialog has to switch it off.
            QVERIFY(!b->autoDefault());
        }
        QCOMPARE(dialog.msg_label->geometry().topLeft(), QPoint(60, 23));
        QCOMPARE(dialog.msg_label->width(), 208);
    }

    void longCaptionKeepsWidth() {
        // Points the translator at the sandbox for a file that holds just the one long caption;
        // init() sets the usual folder again for the next test.
        TTranslator::GetInstance()->SetFolder(sandbox.path("long/"));
        QVERIFY(writeLanguageFile(sandbox.path("long/long.lang"),
                                  {"yes=A very long caption for a small button"}));
        TTranslator::GetInstance()->SetLanguage("long.lang");
        TmsgDialog dialog("text", TMsgKind::confirmation, {TMsgButton::yes});
        QCOMPARE(button(dialog, "yes_btn")->text(), QString("A very long caption for a small button"));
        QCOMPARE(button(dialog, "yes_btn")->width(), 75);
    }

    // The dialog keeps its size; the label keeps its width and grows down.
    void longTextWraps() {
        // The sentence has 57 characters with its trailing space, so four copies make 228, far
        // more than fits in 208 pixels.
        const QString longText =
            QString("This message is much longer than one line of the dialog. ").repeated(4);
        TmsgDialog dialog(longText, TMsgKind::information, {TMsgButton::ok});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(282, 117));
        // Equal minimum and maximum sizes are what stop the user from resizing the window.
        QCOMPARE(dialog.minimumSize(), QSize(282, 117));
        QCOMPARE(dialog.maximumSize(), QSize(282, 117));
        QCOMPARE(dialog.msg_label->width(), 208);
        QVERIFY(dialog.msg_label->wordWrap());
        // A lower bound of three text lines, not an exact height, since the wrapping depends on
        // the font. A failure prints the real height.
        QVERIFY2(dialog.msg_label->height() >= 3 * dialog.fontMetrics().height(),
                 qPrintable(QString::number(dialog.msg_label->height())));
    }

    void focusOnFirstButton() {
        TmsgDialog dialog("Question?", TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Focus arrives with window activation, some time after show(), so the comparison is
        // retried. The cast gives both sides the same type, as QCOMPARE wants.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.focusWidget(), static_cast<QWidget*>(button(dialog, "no_btn")),
                                  30000);
        // Showing made no button the default.
        QVERIFY(!button(dialog, "no_btn")->isDefault());
        QVERIFY(!button(dialog, "yes_btn")->isDefault());
    }

    void results_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << "yes_btn" << 6;
        QTest::newRow("no") << "no_btn" << 7;
        // A plain QDialog closed this way would report 0; this one is expected to report 2.
        QTest::newRow("close box") << "close" << 2;
        QTest::newRow("Enter presses the focused first button") << "enter" << 7;
        QTest::newRow("Enter on the second button after Tab") << "tab enter" << 6;
    }

    void results() {
        QFETCH(QString, action);
        QFETCH(int, result);
        TmsgDialog dialog("Question?", TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The keys below are sent to the focus widget, so there must be one first.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.focusWidget() != nullptr, 30000);
        if (action == "close") {
            dialog.close();
        } else if (action == "enter") {
            // A Qt push button reacts to Enter by itself just when it is default or autoDefault,
            // and buttonRow() rules out both, so this covers handling added on top of Qt. Return
            // is used here and the keypad's Enter in the Tab case.
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        } else if (action == "tab enter") {
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(button(dialog, "yes_btn")));
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Enter);
        } else {
            // Other actions are object names, such as "yes_btn".
            button(dialog, action)->click();
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }

    void escapeDoesNothing() {
        TmsgDialog dialog("Question?", TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(button(dialog, "no_btn"), Qt::Key_Escape);
        // Visibility is the telling check: QDialog normally rejects on Escape with result 0, the
        // same value an open dialog has.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
    }

    // The modal call returns the result of the button pressed in the shown dialog.
    void showModal_data() {
        QTest::addColumn<QVector<TMsgButton>>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        // The rows press the only, the second, the third and the first button, so a result has to
        // follow the button and not its place.
        QTest::newRow("ok") << QVector<TMsgButton>{TMsgButton::ok} << "ok_btn" << 1;
        QTest::newRow("yes of no, yes")
            << QVector<TMsgButton>{TMsgButton::no, TMsgButton::yes} << "yes_btn" << 6;
        QTest::newRow("ignore") << QVector<TMsgButton>{TMsgButton::abort, TMsgButton::retry,
                                                       TMsgButton::ignore}
                                << "ignore_btn" << 5;
        QTest::newRow("yes to all") << QVector<TMsgButton>{TMsgButton::yesToAll, TMsgButton::all}
                                    << "yesToAll_btn" << 10;
    }

    void showModal() {
        QFETCH(QVector<TMsgButton>, buttons);
        QFETCH(QString, press);
        QFETCH(int, result);
        // Must come before the next statement, which does not return until a button is pressed.
        pressWhenShown(press);
        QCOMPARE(TmsgDialog::ShowMessageDialog("Really?", TMsgKind::confirmation, buttons), result);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void answererTakesTheUsersPlace() {
        QString seenText;
        // Starts with a different kind from the one passed below, so a match proves that the
        // answerer received it.
        TMsgKind seenKind = TMsgKind::warning;
        QVector<TMsgButton> seenButtons;
        TmsgDialog::setAnswerer([&](const QString& text, TMsgKind kind, const QVector<TMsgButton>& buttons) {
            seenText = text;
            seenKind = kind;
            seenButtons = buttons;
            return int(mrNo);
        });
        QCOMPARE(TmsgDialog::ShowMessageDialog("Create?", TMsgKind::confirmation,
                                               {TMsgButton::no, TMsgButton::yes}),
                 int(mrNo));
        QCOMPARE(seenText, QString("Create?"));
        QCOMPARE(seenKind, TMsgKind::confirmation);
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(seenButtons, (QVector<TMsgButton>{TMsgButton::no, TMsgButton::yes}));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The lambda refers to local variables, so it must be gone before they are.
        TmsgDialog::setAnswerer({});
    }
};

// The class is defined in a .cpp file, so its moc output is included right after this line.
PELVORA_TEST_MAIN_GUI(TestMsgDialog)
#include "tst_msgdialog.moc"
