// The setup window, or the uninstaller's, on the display DISPLAY names, as
// the programs show them, driven as a user drives them: every question
// answered Yes (or OK), Start or Uninstall pressed. Setup's run stops at a
// step on the disk and waits there, as a slow disk would, so that the test
// can take the display away in the middle of it; with "going" it goes on.
// The uninstaller removes all files with "allfiles":
//   displayrun setup PACKAGE begun|placed FILE [going]
//   displayrun uninstall UNINSTALL_FOLDER [allfiles]
// FILE may hold "*" for any part of a name. "at the step" goes to standard
// output when the run reaches it, and "asked: " with each question's text
// as it is asked. Exit code 2: the window could not be made.

#include "diskstepat.h"
#include "msgdialog.h"
#include "uninstallerform.h"
#include "updateform.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
int answer(const QString& text, const QVector<TMsgButton>& buttons) {
    if (text.contains(QLatin1String("start the Software"))) return mrNo;
    return buttons.contains(TMsgButton::yes) ? mrYes : mrOk;
}

void press(QWidget& window, const char* button) {
    QTimer::singleShot(0, &window, [&window, button] { window.findChild<QPushButton*>(button)->click(); });
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    TmsgDialog::setAnswerer([](const QString& text, TMsgKind, const QVector<TMsgButton>& buttons) {
        std::printf("asked: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        return answer(text, buttons);
    });
    if ((arguments.size() == 5 || arguments.size() == 6) && arguments.at(1) == QLatin1String("setup")) {
        const bool holds = arguments.size() == 5;
        const DiskStepAt at(arguments.at(3), arguments.at(4));
        TDiskSteps::Watch([at, holds](const TDiskStep& step) {
            if (!at.matches(step)) return;
            std::printf("at the step\n");
            std::fflush(stdout);
            if (!holds) return;
            // Held here until the program ends; the test ends it if its
            // display never goes.
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        Tupdate_form form(arguments.at(2));
        if (!form.packageFound()) return 2;
        form.show();
        press(form, "start_btn");
        return app.exec();
    }
    if ((arguments.size() == 3 || (arguments.size() == 4 && arguments.at(3) == QLatin1String("allfiles"))) &&
        arguments.at(1) == QLatin1String("uninstall")) {
        Tuninstaller_form form(arguments.at(2));
        if (form.closeOnShow()) return 2;
        form.findChild<QCheckBox*>("configFiles_chkbx")->setChecked(arguments.size() == 4);
        form.show();
        press(form, "uninstall_btn");
        return app.exec();
    }
    std::fprintf(stderr,
                 "usage: displayrun setup PACKAGE begun|placed FILE [going] | uninstall UNINSTALL_FOLDER "
                 "[allfiles]\n");
    return 2;
}
