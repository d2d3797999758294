#pragma once
// A run going on its own thread while the program is made to exit, as Qt's
// X11 platform does (exit(1)) when the display goes away: exit would run
// the static destructors while the run's thread still uses what they take
// away. The process ends at once instead, with that status; the run then
// leaves what a killed run leaves, which the next run and the uninstaller
// clear.

class TRunExit {
  public:
    // A run is going from here until Ended. Called on the owner's thread
    // right before the run's thread takes it up: the handler registered
    // here, anew for each run, runs before the destructors of everything
    // made until then, not of what the run makes itself (a function's
    // static first reached in the run): a static a run keeps is made with
    // the program.
    static void Starting();
    static void Ended();
};
