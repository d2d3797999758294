#pragma once
// The entry points of the J plug-in library, exported under their C++ names.

class cMainWindow;
class cPlugin;

__attribute__((visibility("default"))) bool pluginVersionOK(cMainWindow* window);
__attribute__((visibility("default"))) cPlugin* createInstance(cMainWindow* window);
__attribute__((visibility("default"))) void killInstance(cPlugin* instance);
