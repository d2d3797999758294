#pragma once
// The about dialog's form. Its texts carry the window's version number, so the
// form is built with the window and sets them once; nothing reaches its
// widgets afterwards.

#include "ui_about.h"

class QDialog;
class cMainWindow;

class cAboutForm : public Ui_Dialog {
  public:
    void setupUi(cMainWindow* window, QDialog* dialog);
};
