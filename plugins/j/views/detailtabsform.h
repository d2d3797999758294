#pragma once
// The detail tabs form translates in the context "Jui", so its Designer class
// carries that name; the detailed display knows the form as Ui_detailTabs.

#include "ui_detailtabs.h"

typedef Ui_Jui Ui_detailTabs;
