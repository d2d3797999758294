#pragma once
// The executor of the window's "MAIN" transaction thread: the host's slow jobs,
// one request at a time, away from the GUI thread. The first byte of a
// request is its command; everything that touches widgets goes to the GUI
// thread as the window's signals.

#include "cthread.h"

enum : unsigned char { MAIN_LOAD_PLUGINS = 2, MAIN_UNLOAD_PLUGINS = 3, MAIN_UPDATE_TREE_ITEM = 5 };

// context: the cMainWindow. Every request ends with status OK.
unsigned char mainTransactionHandler(sTransaction* buffer, void* context);
