#pragma once
// The program entry of pelvora: its command line, the diagnostic streams, the
// window and its two threads, the event loop and the orderly way out.

struct sProgramOptions {
    bool factory = false;
    bool debug = false;
};

// "-factory" and "-debug", compared in full and case-sensitively from the
// program name on; the scan ends at "-debug".
sProgramOptions parseArguments(int argc, char** argv);

// Body of the window's "MAIN GUI" thread; the context is the cMainWindow.
void mainGuiTick(void* context);

class cMainWindow;
// Starts the window's "MAIN GUI" and "MAIN" threads and has the latter load
// the plug-ins. False when the load could not be queued.
bool startWindowThreads(cMainWindow& window);

int pelvoraMain(int argc, char** argv);
