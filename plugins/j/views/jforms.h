#pragma once
// Every form of the J plug-in in one include; listing it in the library also
// makes AUTOUIC generate each ui_*.h before anything that links the library.

#include "detailtabsform.h"
#include "ui_adddialog.h"
#include "ui_chmbiddialog.h"
#include "ui_chmodedialog.h"
#include "ui_datadisp.h"
#include "ui_display.h"
#include "ui_info.h"
#include "ui_openfactorydialog.h"
#include "ui_setup.h"
